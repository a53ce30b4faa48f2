#include "engine/files/vtab/readahead.h"

#include "engine/threading/interruptflag.h"
#include "engine/threading/vectorstate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>

#include <pthread.h>

namespace engine::files {

namespace {

std::atomic<int> runningWorkers{0};

// More workers than this wait on one another (and on the reader, which
// takes the ranges in order) more than they gain.
constexpr int defaultWorkers = 4;

// The table bytes held ahead of the reader, in as many ranges, so that a
// worker the system keeps waiting holds up the reader as little as may be.
constexpr std::size_t aheadBytes = 4u << 20;
constexpr std::size_t mostAhead = 64; // ranges, however small

ReadAheadSettings fromEnvironment()
{
    ReadAheadSettings s;
    if (const char* workers = std::getenv("TARNWICK_READ_AHEAD_WORKERS"))
        s.workers = std::max(std::atoi(workers), 0);
    const char* value = std::getenv("TARNWICK_READ_AHEAD");
    if (!value || !*value)
        return s;
    if (std::strcmp(value, "off") == 0 || std::strcmp(value, "0") == 0) {
        s.enabled = false;
        return s;
    }
    char* end = nullptr;
    const unsigned long long bytes = std::strtoull(value, &end, 10);
    if (*end == '\0' && bytes > 0) {
        s.rangeBytes = static_cast<std::size_t>(bytes);
        s.anySize = true;
        s.readerWaits = true;
    }
    return s;
}

std::mutex settingsMutex;

ReadAheadSettings& settings()
{
    static ReadAheadSettings s = fromEnvironment();
    return s;
}

} // namespace

ReadAheadSettings readAheadSettings()
{
    const std::lock_guard lock(settingsMutex);
    return settings();
}

void setReadAheadSettings(const ReadAheadSettings& s)
{
    const std::lock_guard lock(settingsMutex);
    settings() = s;
}

ReadAheadPlan planReadAhead(std::size_t bytes)
{
    const ReadAheadSettings s = readAheadSettings();
    ReadAheadPlan plan;
    plan.rangeBytes = std::max<std::size_t>(s.rangeBytes, 1);
    if (!s.enabled || (!s.anySize && bytes < 2 * plan.rangeBytes))
        return plan;
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    plan.workers = s.workers > 0 ? s.workers : std::min(cores - 1, defaultWorkers);
    if (s.anySize)
        plan.workers = std::max(plan.workers, 1);
    const std::size_t ranges = (bytes + plan.rangeBytes - 1) / plan.rangeBytes;
    plan.workers = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::max(plan.workers, 0)), ranges));
    plan.readerWaits = s.readerWaits;
    plan.ahead = std::max(static_cast<std::size_t>(plan.workers) + 2,
                          std::min(aheadBytes / plan.rangeBytes, mostAhead));
    return plan;
}

ReadAhead::ReadAhead(std::vector<std::size_t> bounds, Decode decode, int workers, std::size_t ahead,
                     std::size_t allowed, bool readerWaits)
    : bounds_(std::move(bounds)), decode_(std::move(decode)), ahead_(std::max<std::size_t>(ahead, 1)),
      readerWaits_(readerWaits), interrupt_(currentInterruptFlag()), slots_(ahead_), workers_(workers),
      allowed_(allowed)
{
    if (allowed_ > 0)
        start();
}

void ReadAhead::start()
{
    threads_.reserve(static_cast<std::size_t>(workers_));
    const std::lock_guard lock(mutex_);
    for (int i = 0; i < workers_; ++i) {
        ++runningWorkers; // counted before the thread gets to run
        try {
            threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            --runningWorkers; // fewer threads then; with none, the reader reads alone
            break;
        }
        ++alive_;
    }
}

ReadAhead::~ReadAhead()
{
    {
        const std::lock_guard lock(mutex_);
        closing_.store(true, std::memory_order_relaxed);
    }
    wakeWorkers_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

int ReadAhead::running()
{
    return runningWorkers.load();
}

bool ReadAhead::claimable() const
{
    return claimed_ + 1 < bounds_.size() && claimed_ < allowed_ && claimed_ < freed_ + ahead_
        && slots_[claimed_ % ahead_].state == Slot::State::Free;
}

// Claims the next range the window lets in, decodes it and leaves it in its
// slot, until the ranges end, the reading closes or the call is interrupted.
void ReadAhead::work()
{
    clearUpperVectorState();
    ::pthread_setname_np(::pthread_self(), "tarnwick-ahead");
    const ReadAheadStop stop(&closing_, interrupt_);
    std::optional<InterruptScope> scope; // the decode's long loops see the interrupt too
    if (interrupt_)
        scope.emplace(*interrupt_);
    std::unique_lock lock(mutex_);
    for (;;) {
        wakeWorkers_.wait(lock, [&] { return stop.requested() || claimable() || claimed_ + 1 >= bounds_.size(); });
        if (stop.requested() || claimed_ + 1 >= bounds_.size())
            break;
        const std::size_t index = claimed_++;
        slots_[index % ahead_].state = Slot::State::Working;
        if (index + 1 == taken_)
            wakeReader_.notify_one(); // the reader waits for this range to be claimed
        std::unique_ptr<ReadAheadRange> into;
        if (!spare_.empty()) {
            into = std::move(spare_.back());
            spare_.pop_back();
        }
        lock.unlock();
        std::unique_ptr<ReadAheadRange> range;
        try {
            range = decode_(bounds_[index], bounds_[index + 1], std::move(into), stop);
        } catch (...) {
            range.reset(); // the reader decodes it itself and meets the failure there
        }
        lock.lock();
        Slot& slot = slots_[index % ahead_];
        if (slot.state == Slot::State::Abandoned) { // the reader took it over
            if (range && spare_.size() < threads_.size())
                spare_.push_back(std::move(range));
            slot.state = Slot::State::Free;
            wakeWorkers_.notify_one();
            continue;
        }
        slot.range = std::move(range);
        slot.state = Slot::State::Done;
        if (index + 1 == taken_)
            wakeReader_.notify_one();
    }
    --alive_;
    const bool readerWaits = taken_ > claimed_;
    lock.unlock();
    if (readerWaits)
        wakeReader_.notify_one(); // it takes the range itself if no worker is left to
    --runningWorkers;
}

// A range a worker has decoded is the reader's; one no worker has, or one a
// worker is still decoding, the reader decodes itself rather than wait for
// a thread the system may keep waiting. Unless the reader waits: then it
// waits for a worker to decode each range while any is left.
std::unique_ptr<ReadAheadRange> ReadAhead::take(std::size_t index)
{
    const ReadAheadStop stop(&closing_, interrupt_);
    std::unique_lock lock(mutex_);
    if (index < freed_)
        return nullptr; // taken before (a reader that failed reads it again itself)
    taken_ = index + 1;
    while (readerWaits_ && index >= claimed_ && alive_ > 0 && index < allowed_ && !stop.requested()) {
        wakeWorkers_.notify_one();
        wakeReader_.wait(lock, [&] { return index < claimed_ || alive_ == 0 || stop.requested(); });
    }
    std::unique_ptr<ReadAheadRange> range;
    if (index >= claimed_) {
        claimed_ = index + 1;
    } else {
        Slot& slot = slots_[index % ahead_];
        if (readerWaits_)
            wakeReader_.wait(lock, [&] { return slot.state == Slot::State::Done; });
        if (slot.state == Slot::State::Done) {
            range = std::move(slot.range);
            slot.state = Slot::State::Free;
        } else {
            slot.state = Slot::State::Abandoned;
        }
    }
    freed_ = index + 1;
    lock.unlock();
    wakeWorkers_.notify_one();
    return range;
}

void ReadAhead::giveBack(std::unique_ptr<ReadAheadRange> range)
{
    if (!range)
        return;
    const std::lock_guard lock(mutex_);
    if (spare_.size() < threads_.size())
        spare_.push_back(std::move(range));
}

void ReadAhead::allow(std::size_t count)
{
    bool first = false;
    {
        const std::lock_guard lock(mutex_);
        first = allowed_ == 0 && count > 0;
        allowed_ = std::max(allowed_, count);
    }
    if (first)
        start();
    wakeWorkers_.notify_all();
}

} // namespace engine::files
