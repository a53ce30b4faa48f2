#pragma once

#include <cstdint>

namespace engine::files {

// The SQL type of a column of a table file: the type its values have, or
// Numeric for a CSV column whose values are numbers where they read as
// numbers and texts otherwise.
enum class SqlType : std::uint8_t { Text, Integer, Real, Blob, Numeric };

// The name SQLite reads for the type ("TEXT", "INTEGER", ...).
const char* sqlTypeName(SqlType type);

} // namespace engine::files
