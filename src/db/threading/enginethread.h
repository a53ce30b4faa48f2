#pragma once

#include "db/threading/enginewait.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

// The thread that does one connection's engine work: jobs run one at a time
// in the order given, so the connection is used by this thread alone.
class EngineThread {
public:
    EngineThread();
    // Runs the jobs given so far, then ends the thread.
    ~EngineThread();
    EngineThread(const EngineThread&) = delete;
    EngineThread& operator=(const EngineThread&) = delete;

    struct Outcome {
        bool interrupted = false; // Esc or a close request came during the wait
    };

    // Runs call on the thread and returns its result, or rethrows what it
    // threw, once the jobs given before it have run. Meanwhile the window
    // stays alive (EngineWait); Esc or a close request calls interrupt on
    // the window's thread, and sever a second later should the call still
    // run. outcome, when given, says whether that happened.
    template <typename Call>
    auto run(Call&& call, std::function<void()> interrupt, Outcome* outcome = nullptr,
             std::function<void()> sever = {}) -> decltype(call());

    // Gives the thread a job and returns at once. What the job throws is
    // dropped; a job reports its own failures.
    void post(std::function<void()> job);

private:
    struct Job {
        std::function<void()> work;
        std::exception_ptr failure;
        EngineWait* waiter = nullptr; // woken when done
    };

    // Runs job's work on the thread, waiting as run() does; rethrows its failure.
    void await(std::function<void()> work, std::function<void()> interrupt, Outcome* outcome,
               std::function<void()> sever);
    void enqueue(std::shared_ptr<Job> job);
    void loop();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Job>> queue_;
    bool ending_ = false;
    std::thread thread_;
};

template <typename Call>
auto EngineThread::run(Call&& call, std::function<void()> interrupt, Outcome* outcome,
                       std::function<void()> sever) -> decltype(call())
{
    using Result = decltype(call());
    if constexpr (std::is_void_v<Result>) {
        await([&] { call(); }, std::move(interrupt), outcome, std::move(sever));
    } else {
        std::optional<Result> result;
        await([&] { result.emplace(call()); }, std::move(interrupt), outcome, std::move(sever));
        return std::move(*result);
    }
}
