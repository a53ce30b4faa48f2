#pragma once

#include "engine/rowbatch.h"

#include <string>
#include <string_view>

namespace engine::files {

// Whether a CSV field's text is a number in the file's notation, and which:
// an optional minus, digits without a leading zero (a lone 0 is fine), and,
// for a REAL, the decimal mark and at least one digit, fifteen digits at
// most so that the number keeps each of them. An INTEGER fits 64 bits.
// Anything else is text: "007", "+5", "1e3", ".5", "1 000", "-0", a date.
// On success sets `out` to the INTEGER or REAL value.
bool csvNumber(std::string_view text, char decimalMark, Value& out);

// The text of a number in a file whose decimal mark is `decimalMark`.
std::string csvNumberText(double value, char decimalMark);

} // namespace engine::files
