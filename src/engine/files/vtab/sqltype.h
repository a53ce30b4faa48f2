#pragma once

#include <cstdint>

namespace engine::files {

// The SQL type a column of a table file declares: the type its values have,
// or Numeric for a CSV column whose texts SQLite may compare as numbers.
enum class SqlType : std::uint8_t { Text, Integer, Real, Blob, Numeric };

// The name SQLite reads for the type ("TEXT", "INTEGER", ...).
const char* sqlTypeName(SqlType type);

} // namespace engine::files
