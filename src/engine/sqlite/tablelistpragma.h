#pragma once

#include "engine/sqlite/sqlitedatabase.h"

#include <string>

namespace engine {

// PRAGMA table_list on a folder's connection. SQLite's own list holds the
// temp tables the connection has made so far for the folder's table files
// (one per name a statement used) and for the names several files share;
// this one holds SQLite's other tables, and each table file once, under the
// name the folder's list shows, whether a statement used it or not (so
// reading each file's header for its number of columns).

// Registers pragma_table_list on the database's handle, in place of
// SQLite's, for as long as the handle is open. Throws Error.
void registerTableListPragma(SqliteDatabase& database);

// The statement that answers "PRAGMA [schema.]table_list[(name)]" from it.
std::string tableListStatement(const TableListPragma& pragma);

} // namespace engine
