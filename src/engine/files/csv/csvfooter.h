#pragma once

#include "engine/files/csv/csvdialect.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace engine::files {

// The lines below a table: where they start in the file (its end when there
// are none), and whether they hold a totals line.
struct CsvFooter {
    std::size_t start = 0;
    bool totals = false;
};

// Finds the lines below the table of data, whose first record (or header
// line) starts at tableBegin and whose header has headerLines lines, among
// the records of the last 64 KB: up to five last records that are short
// lines starting with a text (`Итого: 11`, a footnote), totals lines (their
// first field a word such as `Итого` or `Total`, the others numbers or
// empty) or, where the whole table is in those 64 KB, records whose numbers
// are the sums of their columns above them. `fixed` (the override's
// `footer`) is the number of such records, taken as given.
CsvFooter csvFooterOf(std::string_view data, const CsvDialect& dialect, std::size_t width,
                      std::size_t tableBegin, std::size_t headerLines, std::optional<int> fixed);

} // namespace engine::files
