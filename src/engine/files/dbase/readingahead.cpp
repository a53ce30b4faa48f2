#include "engine/files/dbase/readingahead.h"

#include "engine/threading/interruptflag.h"

#include <algorithm>
#include <limits>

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
