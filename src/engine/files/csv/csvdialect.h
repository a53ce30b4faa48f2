#pragma once

#include <optional>
#include <string>

namespace engine::files {

// How one CSV file writes its records: what separates fields, what quotes
// them and how a quote is written inside a quoted field, whether the first
// record of the table names the columns, and how numbers write their
// fractions.
struct CsvDialect {
    char delimiter = ',';
    char quote = '"';              // 0: fields are never quoted
    bool backslashEscape = false; // \" (and \\) inside quotes, besides ""
    bool header = true;
    char decimalMark = '.';
};

// What a file's override says, each item in place of what is detected.
struct CsvOverride {
    std::optional<char> delimiter;
    std::optional<char> quote;
    std::optional<bool> backslashEscape;
    std::optional<bool> header;
    std::optional<char> decimalMark;
    std::string codePage; // empty: detected; "UTF-8" or a code page's name
};

} // namespace engine::files
