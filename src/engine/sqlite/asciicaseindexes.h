#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

namespace engine {

// The first index of the given schemas of db whose order depends on letter
// case as SQLite's own rules have it: one with a key column of the NOCASE
// collation (an index column, a UNIQUE or PRIMARY KEY constraint, the key of
// a WITHOUT ROWID table), or one whose SQL calls lower() or upper() (an
// expression key, or the WHERE of a partial index), as "schema.index"; ""
// when there is none. Another program built such an index in ASCII order, so
// Unicode-aware versions of these would miss its rows and leave it
// inconsistent. Throws Error when a schema cannot be read.
std::string firstAsciiCaseIndex(sqlite3* db, const std::vector<std::string>& schemas);

} // namespace engine
