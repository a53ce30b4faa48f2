#include "engine/files/mapping/unmapper.h"

#include "engine/threading/workerthread.h"

#include <memory>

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

// The thread that unmaps, from the first deferred mapping to the end of the
// process. Never destroyed, so a mapping released by a static object at exit
// still finds it.
WorkerThread& unmapThread()
{
    static WorkerThread* const thread = new WorkerThread("unmap");
    return *thread;
}

} // namespace

void unmapLater(void* data, std::size_t size, MappingGuard guard)
{
    Mapping m{data, size, std::move(guard)};
    if (size < deferredFrom) {
        unmap(m);
        return;
    }
    std::shared_ptr<Mapping> queued;
    try {
        queued = std::make_shared<Mapping>(std::move(m));
        unmapThread().post([queued] { unmap(*queued); });
    } catch (...) { // no thread or no memory: nothing was queued, so it goes here
        unmap(queued ? *queued : m);
    }
}

} // namespace engine::files
