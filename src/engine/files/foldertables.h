#pragma once

#include "engine/files/tablefile.h"

#include <sqlite3.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace engine::files {

// Makes each table file a virtual table in db's temp schema, named by its
// file name without the extension and by its whole file name. A name that
// two files would share, or that a table or view of the SQLite files
// (sqliteNames, lower case) already has, is given to none of them. A file
// that no format reads is left out; one that cannot be read is a table
// whose every use fails with the reason. Reads none of the files: a file's
// header is read when a statement first uses its table.
// Statements can then make new table files in `directory` (CREATE TABLE
// "x.csv"), also when it holds none yet.
void installFolderTables(sqlite3* db, const std::filesystem::path& directory,
                         const std::vector<std::filesystem::path>& files,
                         const FileOptions& options, const std::set<std::string>& sqliteNames);

// ASCII lower case, the way SQLite compares names.
std::string lowerAscii(std::string_view name);

} // namespace engine::files
