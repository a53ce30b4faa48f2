#pragma once

#include "engine/files/vtab/readahead.h"

#include <atomic>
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

// The core the reader's thread last ran on, which the workers keep off: a
// worker the system runs on the reader's core (it wakes a worker there as
// it frees a range) takes turns with the reader, which then waits as long
// as the worker decodes, where on another core both run at once.
class ReaderCore {
public:
    // On the reader's thread, as it takes a range.
    void note();
    // On a worker, before a range: one that runs on the reader's core moves
    // to the others it may run on.
    void keepOff() const;

private:
    std::atomic<int> core_{-1};
};

// The range `index` from the workers, after giving back the one the reader
// is done with (null when none); null where no worker read it. Throws
// Interrupted when the statement was.
std::unique_ptr<ReadAheadRange> takeAhead(ReadAhead& ahead, std::unique_ptr<ReadAheadRange> done,
                                          std::size_t index);

} // namespace engine::files
