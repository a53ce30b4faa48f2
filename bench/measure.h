#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <ctime>

// Nanoseconds of the system's monotonic clock, comparable across processes.
inline std::int64_t monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

inline double msSince(std::int64_t startNs)
{
    return double(monotonicNs() - startNs) / 1e6;
}

// Peak resident memory of this process so far, in MB.
inline double peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KB on Linux
}
