#include "db/threading/enginethread.h"

#include "db/threading/enginewait.h"
#include "engine/threading/vectorstate.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <exception>

namespace {

// Runs work with the upper vector state clean; returns what it threw.
std::exception_ptr runClean(const std::function<void()>& work)
{
    clearUpperVectorState(); // a job's callers may have left it dirty
    try {
        work();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// This thread allocates from an arena of its own, which gives freed memory
// back to the system only when asked.
void handBackMemory()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

engine::WorkerThread& EngineThread::thread()
{
    if (!thread_)
        thread_.emplace("engine");
    return *thread_;
}

void EngineThread::run(const std::function<void()>& job)
{
    EngineWait wait;
    std::exception_ptr failure;
    thread().post([&job, &failure, &wait] {
        failure = runClean(job);
        handBackMemory();
        wait.finish();
    });
    wait.exec();
    // The wait ends only once the job is done, so nothing refers to it any more.
    if (failure)
        std::rethrow_exception(failure);
}

void EngineThread::post(std::function<void()> job)
{
    thread().post([work = std::move(job)]() mutable {
        runClean(work);
        work = nullptr; // what it captured goes here, on this thread
        handBackMemory();
    });
}
