#pragma once

#include "engine/files/vtab/tablefile.h"

#include <string>

namespace engine::files {

// The text SQLite gives a number: integers in decimal, reals in their
// shortest exact form with a decimal point ("1.0", "0.1", "1e+20").
std::string textOfInteger(std::int64_t value);
std::string textOfReal(double value);

} // namespace engine::files
