#pragma once

#include "engine/files/vtab/readycells.h"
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

// Sets the result to a ready cell, its text in `texts`; false for one that
// is not ready (Later), where nothing is set.
inline bool resultReady(sqlite3_context* context, const ReadyCell& cell, const char* texts)
{
    switch (cell.kind) {
    case ReadyCell::Kind::Null:
        sqlite3_result_null(context);
        return true;
    case ReadyCell::Kind::Integer:
        sqlite3_result_int64(context, cell.integer);
        return true;
    case ReadyCell::Kind::Real:
        sqlite3_result_double(context, cell.real);
        return true;
    case ReadyCell::Kind::Text:
        // Terminated: SQLite then keeps the text in the register's own memory.
        sqlite3_result_text(context, texts + cell.offset, -1, SQLITE_TRANSIENT);
        return true;
    case ReadyCell::Kind::Later:
        break;
    }
    return false;
}

// The value SQLite hands a table file to write.
CellValue cellOf(sqlite3_value* value);

} // namespace engine::files
