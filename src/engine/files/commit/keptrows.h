#pragma once

#include "engine/files/commit/pendinglog.h"
#include "engine/files/vtab/tablefile.h"

#include <cstdint>
#include <functional>

namespace engine::files {

// Rows kept to be read again, in their order: in memory up to a budget,
// beyond it in an unnamed temporary file (see PendingLog).
class KeptRows {
public:
    explicit KeptRows(std::size_t memoryBudget = 32 << 20) : log_(memoryBudget) {}

    void add(const Record& row);
    std::uint64_t size() const { return count_; }
    // Calls f with each row, in the order they were added.
    void forEach(const std::function<void(const Record&)>& f) const;

private:
    PendingLog log_;
    std::uint64_t count_ = 0;
};

} // namespace engine::files
