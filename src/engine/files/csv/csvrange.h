#pragma once

#include "engine/files/csv/csvcontent.h"
#include "engine/files/vtab/readahead.h"
#include "engine/files/vtab/readycells.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine::files {

// The records of a stretch of a CSV file's data, read from `start`: where
// each begins and ends and its line, and the values of the columns decoded
// with them (their texts copied into `texts`, each with a NUL after it).
struct CsvRange : ReadAheadRange {
    struct Entry {
        std::size_t begin;
        std::size_t end;   // before its line end
        std::int64_t line; // lines after the one at start
        bool parsed;       // recordEnd() could not tell; the reader parses it whole
        bool unquoted;     // it holds no quote: its fields are what delimiters separate
    };
    std::size_t start = 0;
    std::size_t stop = 0;   // where what follows the range's records starts
    std::int64_t lines = 0; // from start to stop
    std::vector<Entry> records;
    std::vector<int> slots;  // per column, its place among the decoded ones, or -1
    std::size_t decoded = 0; // columns decoded per record
    std::vector<ReadyCell> cells;
    std::string texts;
    bool filtered = false;             // kept holds the records a scan's filter may let through
    std::vector<std::uint32_t> kept;   // indexes in records, ascending

    // The decoded cell of a record, or null where its column was not decoded.
    const ReadyCell* cell(std::size_t record, int column) const
    {
        const int slot = slots[static_cast<std::size_t>(column)];
        return slot < 0 ? nullptr : &cells[record * decoded + static_cast<std::size_t>(slot)];
    }
};

// Reads the records that start at `from` (where a record or an empty line
// starts) and after, up to the first line that starts at or after `limit`
// or the end of the data, with the values of `columns` (ascending) decoded.
// False when `stop` was requested before the range was read.
bool csvReadRange(const CsvContent& content, std::size_t from, std::size_t limit,
                  const std::vector<int>& columns, const ReadAheadStop* stop, CsvRange& out);

// Where the first line at or after `at` starts (a line break inside a
// quoted field looks the same: a guess that the reader checks).
std::size_t csvLineAtOrAfter(const CsvContent& content, std::size_t at);

} // namespace engine::files
