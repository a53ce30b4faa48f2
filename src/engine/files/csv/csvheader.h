#pragma once

#include "engine/files/csv/csvsample.h"

#include <optional>

namespace engine::files {

// Where a table's records start in the sample and how many of them name
// its columns.
struct CsvHeaderGuess {
    std::size_t first = 0;      // the table's first record: a header line, or data
    std::size_t lines = 0;      // header lines: 0 (none) to 3
    bool description = false;   // a line describing the table was above `first`
};

// Decides the header of the table whose first record in the sample is
// `first`. The first record names the columns when its fields hold no
// number, or numbers of another kind than the columns below them (the years
// of `Country,1960,1961` over reals or empty fields), and either a column
// below holds numbers or the record names every column once. A record that
// holds both numbers and texts over columns of numbers (`150,4,setosa,...`
// over records of four numbers and a name) describes the table and is not
// read. One or two lines above the names with blanks between their titles
// (`,Sales,,Costs,`) are group titles over the names. `fixed` is the
// override's say, taken as given.
CsvHeaderGuess csvHeaderOf(const CsvSample& sample, std::size_t first, std::optional<bool> fixed);

} // namespace engine::files
