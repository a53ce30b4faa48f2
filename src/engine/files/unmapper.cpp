#include "engine/files/unmapper.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <sys/mman.h>

namespace engine::files {

namespace {

// Below this a mapping goes at once: handing it over would cost more.
constexpr std::size_t deferredFrom = 4u << 20;

struct Mapping {
    void* data;
    std::size_t size;
    MappingGuard guard;
};

void unmap(Mapping& m)
{
    m.guard.release();
    ::munmap(m.data, m.size);
}

// The queue and its thread, which runs from the first deferred mapping to
// the end of the process. Never destroyed, so a mapping released by a static
// object at exit still finds it.
class Unmapper {
public:
    void add(Mapping m)
    {
        const std::lock_guard lock(mutex_);
        if (!started_) {
            std::thread([this] { run(); }).detach();
            started_ = true;
        }
        queue_.push_back(std::move(m));
        wake_.notify_one();
    }

private:
    [[noreturn]] void run()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return !queue_.empty(); });
            Mapping m = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            unmap(m);
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Mapping> queue_;
    bool started_ = false;
};

} // namespace

void unmapLater(void* data, std::size_t size, MappingGuard guard)
{
    Mapping m{data, size, std::move(guard)};
    if (size < deferredFrom) {
        unmap(m);
        return;
    }
    static Unmapper* const unmapper = new Unmapper;
    try {
        unmapper->add(std::move(m));
    } catch (...) { // no thread or no memory: nothing was queued, so it goes here
        unmap(m);
    }
}

} // namespace engine::files
