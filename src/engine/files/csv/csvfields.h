#pragma once

#include "engine/files/csv/csvdialect.h"
#include "engine/files/csv/csvscanner.h"

#include <string>
#include <string_view>

namespace engine::files {

// Splits the record at `at` into its fields as the dialect has them: in a
// file of blank-separated columns, a run of blanks is one delimiter (and
// blanks before the first field are none).
void csvSplit(const CsvScanner& scanner, const CsvDialect& dialect, std::size_t at,
              CsvRecord& record);

// Drops the empty fields a run of blanks gives, when the dialect has them.
void csvJoinBlankRuns(const CsvDialect& dialect, CsvRecord& record);

// The value of a field, in buffer when it had to be unescaped; in a file of
// `a, b, c`, without the blanks after the delimiter (and a value quoted
// after them unquoted).
std::string_view csvValue(const CsvScanner& scanner, const CsvDialect& dialect,
                          const CsvField& field, std::string& buffer);

} // namespace engine::files
