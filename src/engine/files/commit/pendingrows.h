#pragma once

#include "engine/files/commit/pendinglog.h"
#include "engine/files/mapping/rowindex.h"
#include "engine/files/vtab/tablefile.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine::files {

// A row that a statement wrote: its values and the record bytes they encode to.
struct PendingRow {
    Record values;
    std::string encoded;
};

// The changes a transaction made to one table file, kept as a log of
// changes from which any later part can be undone (to a savepoint). The log
// stays in memory up to a budget and goes to an unnamed temporary file
// beyond it, so a statement that changes every row of a large file holds
// only an index of 16 bytes a changed record. Records of the version read
// are named by their ids; appended rows by negative ids (-1 for the first).
class PendingRows : public ChangeSource {
public:
    // Of the logs' memory; tests set another (testseam::setPendingMemoryBudget).
    static constexpr std::size_t defaultMemoryBudget = 32u << 20;

    PendingRows();

    bool empty() const { return log_.size() == 0; }
    bool spilled() const { return log_.spilled(); }
    bool isDeleted(std::int64_t id) const;
    // The row that replaces record id, or null. Valid until the next call.
    const PendingRow* replacement(std::int64_t id) const;
    // Appended rows so far, counting those removed again.
    std::size_t appendedSlots() const { return appended_.size(); }
    // The appended row at index, or null when it was removed. Valid until the next call.
    const PendingRow* appended(std::size_t index) const;

    std::int64_t insert(const PendingRow& row);
    void update(std::int64_t id, const PendingRow& row);
    void remove(std::int64_t id);

    // Where the changes are now, for undoTo().
    std::uint64_t mark() const { return log_.size(); }
    // Undoes the changes made after mark.
    void undoTo(std::uint64_t mark);
    void clear();

    void eachChanged(const std::function<void(std::int64_t, const std::string*)>& visit) const override;
    void eachAppended(const std::function<void(const std::string&)>& visit) const override;
    std::uint64_t appendedCount() const override { return liveAppended_; }

private:
    enum class Op : char { Replace = 1, Delete, Insert, Rewrite, Drop };
    struct Entry {
        Op op;
        std::int64_t id;    // record id, or index of an appended row
        std::uint64_t prev; // what the index or appended_ held for it before
        std::uint32_t payload;
    };

    std::uint64_t log(Op op, std::int64_t id, std::uint64_t prev, const PendingRow* row);
    Entry entryAt(std::uint64_t offset) const;
    const PendingRow& rowAt(std::uint64_t offset) const;
    std::string encodedAt(std::uint64_t offset) const;
    void setAppended(std::size_t index, std::uint64_t value);

    PendingLog log_;
    // Record id -> offset of its last entry * 2, + 1 when that deleted it.
    RowIndex records_;
    // Appended row -> offset of its last entry, or none when removed.
    std::vector<std::uint64_t> appended_;
    std::uint64_t liveAppended_ = 0;
    mutable std::uint64_t cachedAt_ = RowIndex::none;
    mutable PendingRow cached_;
};

} // namespace engine::files
