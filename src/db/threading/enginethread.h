#pragma once

#include "engine/threading/workerthread.h"

#include <functional>
#include <optional>

// The thread that does one connection's engine work: jobs run one at a time
// in the order given, so the connection is used by this thread alone. Each
// job starts with the upper vector state clean, and the memory it freed goes
// back to the system once it has ended. The thread starts with the first
// job, so that a window starts without it; jobs are given from one thread.
class EngineThread {
public:
    // Runs job on the thread once the jobs given before it have run, and
    // rethrows what it threw. Meanwhile the window stays alive (EngineWait).
    void run(const std::function<void()>& job);

    // Gives the thread a job and returns at once. What the job throws is
    // dropped; a job reports its own failures.
    void post(std::function<void()> job);

private:
    engine::WorkerThread& thread();

    std::optional<engine::WorkerThread> thread_; // destroyed once its jobs have run
};
