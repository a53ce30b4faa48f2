#include "db/threading/enginethread.h"

#include "engine/threading/vectorstate.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <pthread.h>

EngineThread::EngineThread() : thread_([this] { loop(); }) {}

EngineThread::~EngineThread()
{
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void EngineThread::post(std::function<void()> work)
{
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    enqueue(std::move(job));
}

void EngineThread::enqueue(std::shared_ptr<Job> job)
{
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void EngineThread::await(std::function<void()> work, std::function<void()> interrupt,
                         Outcome* outcome, std::function<void()> sever)
{
    auto job = std::make_shared<Job>();
    job->work = std::move(work);
    EngineWait wait(std::move(interrupt), std::move(sever));
    job->waiter = &wait;
    enqueue(job);
    wait.exec();
    // The wait ends only once the job is done, so nothing refers to it any more.
    if (outcome)
        outcome->interrupted = wait.interrupted();
    if (job->failure)
        std::rethrow_exception(job->failure);
}

void EngineThread::loop()
{
    pthread_setname_np(pthread_self(), "engine");
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return ending_ || !queue_.empty(); });
            if (queue_.empty())
                return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        clearUpperVectorState(); // a job's callers may have left it dirty
        try {
            job->work();
        } catch (...) {
            job->failure = std::current_exception();
        }
        job->work = nullptr; // what it captured goes here, on this thread
#ifdef __GLIBC__
        // This thread allocates from an arena of its own, which gives freed
        // memory back to the system only when asked.
        malloc_trim(0);
#endif
        if (job->waiter)
            job->waiter->finish();
    }
}
