#pragma once

#include <sqlite3.h>

#include <string>

namespace engine {

// How long a statement waits for a database that another program has locked.
constexpr int busyTimeoutMilliseconds = 3000;

// The message for result code rc of db: `doing` ("cannot run the
// statement"), a colon, and SQLite's own text; for a database another
// program holds locked, or whose file went away, a sentence that says so.
std::string sqliteFailure(sqlite3* db, int rc, const std::string& doing);

// The message for result code rc of db when reading the database file at
// path first failed: "cannot open 'path': " and the reason. A database in
// WAL mode in a folder that cannot be written fails for want of its -wal and
// -shm files, which SQLite's own text does not say.
std::string sqliteOpenFailure(sqlite3* db, int rc, const std::string& path);

} // namespace engine
