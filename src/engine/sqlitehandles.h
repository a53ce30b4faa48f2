#pragma once

#include <sqlite3.h>

#include <memory>

namespace engine {

// Owning handles for SQLite objects that the engine uses on its own, outside
// a connection's tracked statements: each frees its object on every path.
using SqliteDatabasePtr = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;
using SqliteStatementPtr = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;

} // namespace engine
