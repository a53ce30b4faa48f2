#pragma once

#include "engine/rowbatch.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace engine::files {

// How a CSV file (or one of its columns) writes numbers.
struct CsvNumberStyle {
    char decimalMark = '.';
    // What separates groups of three digits (a CsvDialect::thousands), 0: none.
    char thousands = 0;
    // The decimals a column writes in every value (`5400,00`), -1: as many
    // as a value needs.
    int decimals = -1;
};

// Whether a CSV field's text is a number in the file's notation, and which:
// an optional minus, digits without a leading zero (a lone 0 is fine), in
// groups of three after the first when the file groups them (`1 234 567`),
// and, for a REAL, the decimal mark and at least one digit after it (`.5`
// and `-.5` need no digit before it). An INTEGER fits 64 bits; a REAL keeps
// every digit of its text: at most 17 significant ones, and the shortest
// text that reads back as the same double is the field's, but for zeros at
// its ends. Anything else is text: "007", "+5", "1e3", "1 00", "-0", a date.
// On success sets `out` to the INTEGER or REAL value.
bool csvNumber(std::string_view text, char decimalMark, char thousands, Value& out);

inline bool csvNumber(std::string_view text, char decimalMark, Value& out)
{
    return csvNumber(text, decimalMark, 0, out);
}

// The length of the group separator `thousands` at text[i], 0 when there is
// none there: a no-break space is U+00A0 or U+202F in UTF-8, or the byte A0
// of a code page.
std::size_t csvGroupSeparatorAt(std::string_view text, std::size_t i, char thousands);

// The text of a number as `style` writes it (UTF-8): the shortest decimal
// text that reads back as the same double, with a decimal mark and never an
// exponent (`300000.0`, `0.000001`), padded to the style's decimals; an
// integer without decimals, so that it reads back as one.
std::string csvNumberText(double value, const CsvNumberStyle& style);
std::string csvNumberText(std::int64_t value, const CsvNumberStyle& style);

} // namespace engine::files
