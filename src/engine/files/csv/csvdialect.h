#pragma once

#include <optional>
#include <string>

namespace engine::files {

// CsvDialect::thousands of a file whose groups are separated by a no-break
// space (U+00A0 or U+202F, in UTF-8 or a code page).
constexpr char csvNoBreakSpace = '\xA0';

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
    // What separates groups of three digits in numbers (`1 234,50`): 0 for
    // none, ' ', '\'', ',' or '.', or csvNoBreakSpace for U+00A0 and U+202F.
    char thousands = 0;
    bool blankAfterDelimiter = false; // `a, b, c`: the blanks are no part of the values
    bool blankRuns = false;           // fields separated by runs of blanks (aligned columns)
};

// What a file's override says, each item in place of what is detected.
struct CsvOverride {
    std::optional<char> delimiter;
    std::optional<char> quote;
    std::optional<bool> backslashEscape;
    std::optional<bool> header;
    std::optional<char> decimalMark;
    std::optional<char> thousands;
    std::optional<int> footer; // records at the end that are not the table's
    std::string codePage; // empty: detected; "UTF-8" or a code page's name
};

} // namespace engine::files
