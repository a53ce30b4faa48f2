#pragma once

#include "engine/rowbatch.h"

#include <cstddef>

namespace engine::files {

// csvNumber() of the text of `length` bytes (1 to 16) that ends at `end`, in
// a file without group separators, read sixteen bytes at once: the sixteen
// bytes before `end` must be readable. True, with out set, for an INTEGER
// or REAL of at most 15 digits, which csvNumber() reads the same; false for
// anything else, which csvNumber() decides.
bool csvShortNumber(const char* end, std::size_t length, char decimalMark, Value& out);

} // namespace engine::files
