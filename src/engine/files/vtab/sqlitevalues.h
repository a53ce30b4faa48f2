#pragma once

#include "engine/files/vtab/tablefile.h"
#include "engine/rowbatch.h"

#include <sqlite3.h>

#include <vector>

namespace engine::files {

// Sets the result to a value a statement wrote, as a column of `type` holds
// it: a number in a TEXT column is its text.
void resultCell(sqlite3_context* context, const CellValue& value, SqlType type);

// Sets the result to a value read from a file. `terminated` is the cursor's
// buffer for texts, which each row reuses.
void resultValue(sqlite3_context* context, const Value& value, std::vector<char>& terminated);

// The value SQLite hands a table file to write.
CellValue cellOf(sqlite3_value* value);

} // namespace engine::files
