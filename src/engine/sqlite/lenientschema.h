#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

namespace engine {

// Connections read a double-quoted unknown name as an error, not as a text
// (SQLITE_DBCONFIG_DQS_DML off). A file written by another program may hold
// views, triggers or indexes that rely on the old reading ("CREATE VIEW v AS
// SELECT "n/a" ..."), which SQLite loads but then fails to use; when one of
// the given schemas of db holds one, this turns the old reading back on for
// the connection, so such a file keeps working as it did. Returns whether it
// did.
bool keepQuotedTextsWhereNeeded(sqlite3* db, const std::vector<std::string>& schemas);

} // namespace engine
