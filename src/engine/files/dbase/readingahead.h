#pragma once

#include "engine/files/vtab/readahead.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace engine::files {

// What the dBase and Paradox readers share to read ahead (the CSV reader
// has its own): which columns the workers decode, learnt from those the
// reader asks for, and the taking of the next range.
class AskedColumns {
public:
    explicit AskedColumns(std::size_t columns) : asked_(columns) {}

    void ask(int column) { ++asked_[static_cast<std::size_t>(column)]; }
    // The counts by column, for whoever takes cells without ask().
    std::uint32_t* counts() { return asked_.data(); }
    // After a range of `records`: the workers decode from now on the
    // columns asked for in at least a quarter of them. Counts afresh.
    void learn(std::uint64_t records);
    // The columns the workers decode, ascending; on any thread.
    std::vector<int> decoded() const;

private:
    std::vector<std::uint32_t> asked_;
    mutable std::mutex mutex_;
    std::vector<int> decoded_;
};

// The range `index` from the workers, after giving back the one the reader
// is done with (null when none); null where no worker read it. Throws
// Interrupted when the statement was.
std::unique_ptr<ReadAheadRange> takeAhead(ReadAhead& ahead, std::unique_ptr<ReadAheadRange> done,
                                          std::size_t index);

} // namespace engine::files
