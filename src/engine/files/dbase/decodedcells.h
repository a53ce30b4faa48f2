#pragma once

#include "engine/rowbatch.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine::files {

// Values of some columns of a range of records, decoded ahead of the
// reader (dBase and Paradox tables): numbers as they are, texts and blobs
// among the range's own bytes (its records as read) or copied into its
// texts. A cell left `later` is the reader's to decode: a memo, or bytes
// that are no value of the field, where the reader fails as it would alone.
struct DecodedCell {
    bool later = true;
    bool inTexts = false;
    ValueType type = ValueType::Null;
    std::uint32_t size = 0;
    union {
        std::int64_t integer = 0;
        double real;
        std::size_t offset;
    };
};

class DecodedCells {
public:
    // Room for `records` records of `columns` (ascending) among `columnCount`.
    void reset(std::size_t records, const std::vector<int>& columns, std::size_t columnCount);
    // The decoded columns, in the order reset() took them.
    const std::vector<int>& columns() const { return columns_; }

    // Keeps v as column `k` (of columns()) of `record`; bytes are the range's own.
    void keep(std::size_t record, std::size_t k, const Value& v, std::string_view bytes);
    // The cell of a record, or null where its column is not decoded.
    const DecodedCell* cell(std::size_t record, int column) const
    {
        const int slot = slots_.empty() ? -1 : slots_[static_cast<std::size_t>(column)];
        return slot < 0 ? nullptr : &cells_[record * columns_.size() + static_cast<std::size_t>(slot)];
    }
    Value value(const DecodedCell& cell, std::string_view bytes) const;

private:
    std::vector<int> columns_;
    std::vector<int> slots_; // per column, its place among the decoded ones, or -1
    std::vector<DecodedCell> cells_;
    std::string texts_;
};

} // namespace engine::files
