#pragma once

#include "engine/sqlite/sqlitedirectory.h"

#include <sqlite3.h>

#include <map>
#include <string>
#include <vector>

namespace engine {

// Names that more than one of the attached database files holds: each gets
// a table in db's temp schema, which SQLite finds before any attached one,
// and every statement that names it without its file fails with a message
// that names the files and the qualified names (b.stock, "Склад".stock).
// Reads, UPDATE and DELETE fail as they are prepared, a rename as it runs;
// INSERT and DROP, which ask the table nothing before they run, must be
// refused by the connection's authorizer with the message returned for the
// name (ASCII lower case). files are the attached files, their schemas as
// attached.
std::map<std::string, std::string> markAmbiguousNames(sqlite3* db,
                                                      const std::vector<DatabaseFile>& files);

} // namespace engine
