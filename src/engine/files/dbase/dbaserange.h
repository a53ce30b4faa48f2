#pragma once

#include "engine/files/dbase/loadedtable.h"

#include "engine/files/vtab/readahead.h"
#include "engine/posix/filereader.h"
#include "engine/rowbatch.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine::files::dbase {

// A value decoded ahead of the reader: its type and number, or where its
// bytes lie (among the range's records or its own texts); or one the
// reader decodes itself (a memo, or bytes that are no value of the field,
// where the reader fails as it would alone).
struct DbaseCell {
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

// Records [first, first + count) of a table, their bytes as in the file,
// and the values of some of its columns decoded from those not deleted.
struct DbaseRange : ReadAheadRange {
    std::uint64_t first = 0;
    std::uint64_t count = 0;
    std::size_t recordLength = 0;
    std::vector<char> records;
    std::vector<int> slots;  // per column, its place among the decoded ones, or -1
    std::size_t decoded = 0; // columns decoded per record
    std::vector<DbaseCell> cells;
    std::string texts;

    const char* record(std::uint64_t i) const { return records.data() + i * recordLength; }
    // The decoded cell of a record, or null where its column was not decoded.
    const DbaseCell* cell(std::uint64_t i, int column) const
    {
        const int slot = slots.empty() ? -1 : slots[static_cast<std::size_t>(column)];
        return slot < 0 ? nullptr : &cells[i * decoded + static_cast<std::size_t>(slot)];
    }
    Value value(const DbaseCell& cell) const;
};

// Reads records [first, first + count) of the table into out, and decodes
// `columns` (ascending) of those not deleted. False when `stop` was
// requested first. Throws Error naming the file when it ends before them.
bool dbaseReadRange(const LoadedTable& table, const posix::FileReader& file, std::uint64_t first,
                    std::uint64_t count, const std::vector<int>& columns, const ReadAheadStop* stop,
                    DbaseRange& out);

} // namespace engine::files::dbase
