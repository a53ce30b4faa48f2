#pragma once

#include "engine/files/csv/csvdialect.h"
#include "engine/files/csv/csvnumber.h"
#include "engine/files/vtab/sqltype.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine::files {

// Where the table of a CSV file is and how it is written, as decided from
// a sample of its first 64 KB and its last 64 KB (so the same work for a
// file of any size).
struct CsvLayout {
    CsvDialect dialect;
    std::size_t tableBegin = 0;  // the first record of the table: the header, or data
    std::int64_t tableLine = 1;  // its line in the file
    std::size_t headerLines = 0; // of the header: 0 (none) to 3
    std::size_t dataEnd = 0;     // where the lines below the table begin (or the end)
    std::size_t columns = 0;     // the widest record of the table in the sample
    // Columns of codes: those whose sample holds numerals that are no
    // numbers ("007", "+5").
    std::vector<bool> codeColumns;
    // Each column's type as the sample shows it (csvColumnTypesOf()): all
    // the values of a TEXT column (codes among them) read as TEXT.
    std::vector<SqlType> types;
    // How each column writes its numbers.
    std::vector<CsvNumberStyle> styles;
    // What was skipped as no part of the table.
    bool descriptionSkipped = false; // a line describing the table above it
    bool totalsSkipped = false;      // a totals line below it
};

// The most bytes a sample holds, and so the longest first line the sniffer reads.
constexpr std::size_t csvSampleBytes = 64 * 1024;

// Decides the layout of data (a whole file; `begin` is past its byte order
// mark), with what the override fixes taken as given. `fallbackDelimiter`
// is taken when no delimiter splits the lines (a table of one column).
// Throws Error starting with `cannotRead` when the file holds no table, or
// none that can be read: UTF-16 or UTF-32 text, binary data, a first line
// longer than the sample.
CsvLayout sniffCsv(std::string_view data, std::size_t begin, const CsvOverride& fixed,
                   char fallbackDelimiter, const std::string& cannotRead);

} // namespace engine::files
