#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace engine {

// A thread of its own that runs the jobs given to it one at a time, in the
// order given. A job and what it captured are destroyed on the thread as
// soon as it has run.
class WorkerThread {
public:
    // Starts the thread; name is what the system shows for it (up to 15 bytes).
    explicit WorkerThread(std::string name);
    // Runs the jobs given so far, then ends the thread.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Queues job and returns at once. A job must not throw: it handles its
    // own failures (one that escapes ends the program).
    void post(std::function<void()> job);

private:
    void loop(const std::string& name);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    bool ending_ = false;
    std::thread thread_;
};

} // namespace engine
