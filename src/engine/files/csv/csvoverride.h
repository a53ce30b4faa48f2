#pragma once

#include "engine/files/csv/csvdialect.h"

#include <cstddef>
#include <filesystem>

namespace engine::files {

// The override file of a CSV file: `orders.csv.ini` beside `orders.csv`.
std::filesystem::path csvOverridePath(const std::filesystem::path& file);

// The most an override file may hold.
constexpr std::size_t csvOverrideLimit = 64 * 1024;

// What the override file beside `file` fixes; nothing when there is none.
// Lines are `name = value` (names in any case; `#` or `;` starts a comment
// line): delimiter (comma, semicolon, tab, pipe, space or the character),
// quote (double, single, none), escape (doubled, backslash), header (yes,
// no), code page (UTF-8 or a code page such as CP1251), decimal mark
// (point, comma), thousands (space, nbsp, apostrophe, comma, point, none),
// footer (the number of records at the end that are not the table's). Throws
// Error naming the file, the override and the line for anything else, and
// for an override that is no regular file, larger than csvOverrideLimit or
// binary.
CsvOverride readCsvOverride(const std::filesystem::path& file);

} // namespace engine::files
