#include "engine/files/dbase/readingahead.h"

#include "engine/threading/interruptflag.h"

#include <algorithm>
#include <limits>

#include <sched.h>

namespace engine::files {

void AskedColumns::learn(std::uint64_t records)
{
    if (records > 0) {
        std::vector<int> columns;
        for (std::size_t i = 0; i < asked_.size(); ++i)
            if (asked_[i] > 0 && std::uint64_t{asked_[i]} * 4 >= records)
                columns.push_back(static_cast<int>(i));
        const std::lock_guard lock(mutex_);
        decoded_ = std::move(columns);
    }
    std::fill(asked_.begin(), asked_.end(), 0);
}

std::vector<int> AskedColumns::decoded() const
{
    const std::lock_guard lock(mutex_);
    return decoded_;
}

void ReaderCore::note()
{
    core_.store(::sched_getcpu(), std::memory_order_relaxed);
}

void ReaderCore::keepOff() const
{
    thread_local cpu_set_t allowed;  // the worker's cores as it started
    thread_local bool known = false;
    if (!known) {
        known = true;
        if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
            CPU_ZERO(&allowed);
    }
    const int reader = core_.load(std::memory_order_relaxed);
    if (reader < 0 || reader >= CPU_SETSIZE || ::sched_getcpu() != reader || !CPU_ISSET(reader, &allowed))
        return;
    cpu_set_t others = allowed;
    CPU_CLR(reader, &others);
    if (CPU_COUNT(&others) > 0)
        ::sched_setaffinity(0, sizeof others, &others); // a failure leaves the worker where it is
}

std::unique_ptr<ReadAheadRange> takeAhead(ReadAhead& ahead, std::unique_ptr<ReadAheadRange> done,
                                          std::size_t index)
{
    throwIfInterrupted();
    ahead.giveBack(std::move(done));
    // The first range is read before the rest, which then decode the columns it used.
    if (index == 1)
        ahead.allow(std::numeric_limits<std::size_t>::max());
    return ahead.take(index);
}

} // namespace engine::files
