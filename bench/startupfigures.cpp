#include "startupfigures.h"

#include "measure.h"
#include "spawn.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

// Process start to first paint, from the "shown_ns:" line the program prints.
double timeToFirstPaint(const std::string& program)
{
    std::string output;
    const std::int64_t start = monotonicNs();
    runProgram({program}, &output);
    const std::string key = "shown_ns: ";
    const auto at = output.find(key);
    if (at == std::string::npos)
        throw std::runtime_error(program + " did not report its first paint");
    return double(std::stoll(output.substr(at + key.size())) - start) / 1e6;
}

} // namespace

void startupFigures(int rounds)
{
    const std::string directory = ownDirectory();
    double program = std::numeric_limits<double>::max();
    double empty = program;
    double button = program;
    for (int round = 0; round < rounds; ++round) {
        program = std::min(program, timeToFirstPaint(directory + "/tarnwick_bench_startup"));
        empty = std::min(empty, timeToFirstPaint(directory + "/tarnwick_bench_empty"));
        button = std::min(button, timeToFirstPaint(directory + "/tarnwick_bench_button"));
    }
    std::printf("startup_ms: %.2f\nempty_window_ms: %.2f\nbutton_window_ms: %.2f\n", program, empty, button);
}
