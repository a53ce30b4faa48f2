#pragma once

#include "engine/files/vtab/readycells.h"
#include "engine/rowbatch.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine::files {

// Values of some columns of a range of records, decoded ahead of the
// reader (dBase and Paradox tables) in the form SQLite takes them
// (readycells.h): numbers as they are, texts copied into the range's texts
// with a NUL after each. A cell left Later is the reader's to decode: a
// memo, a blob, a text that holds a NUL, or bytes that are no value of the
// field, where the reader fails as it would alone.
class DecodedCells {
public:
    // Room for `records` records of `columns` (ascending) among `columnCount`.
    void reset(std::size_t records, const std::vector<int>& columns, std::size_t columnCount);
    // The decoded columns, in the order reset() took them.
    const std::vector<int>& columns() const { return columns_; }

    // Keeps v as column `k` (of columns()) of `record`, where it is ready.
    void keep(std::size_t record, std::size_t k, const Value& v);

    // The cells of a record, in the order of columns(); null where no
    // column is decoded.
    const ReadyCell* row(std::size_t record) const
    {
        return columns_.empty() ? nullptr : cells_.data() + record * columns_.size();
    }
    // Per column, the place of its cell in a row, or -1.
    const int* places() const { return slots_.data(); }
    const char* texts() const { return texts_.data(); }

    // The ready cell of a record, or null where its column is not decoded
    // or the reader is to decode it.
    const ReadyCell* cell(std::size_t record, int column) const
    {
        const int slot = slots_.empty() ? -1 : slots_[static_cast<std::size_t>(column)];
        if (slot < 0)
            return nullptr;
        const ReadyCell* c = &cells_[record * columns_.size() + static_cast<std::size_t>(slot)];
        return c->kind == ReadyCell::Kind::Later ? nullptr : c;
    }
    Value value(const ReadyCell& cell) const;

private:
    std::vector<int> columns_;
    std::vector<int> slots_; // per column, its place among the decoded ones, or -1
    std::vector<ReadyCell> cells_;
    std::string texts_;
};

} // namespace engine::files
