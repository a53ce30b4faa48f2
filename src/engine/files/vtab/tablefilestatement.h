#pragma once

#include "engine/sql/rewrittentext.h"

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine::files {

// The names of a text that may be tables, for installFileTables(): its
// quoted names, its words (SQLite takes most keywords as names too) and
// its strings (a table-valued PRAGMA takes the table's name as one), each
// once.
std::vector<std::string> namesIn(std::string_view text);

// Whether a table of this name is a file of the folder that CREATE TABLE
// makes: "name.csv", "name.tsv" or "name.dbf", in any case.
bool isNewTableFileName(const std::string& name);

// Why a table file cannot have this name, which must be a file name in the
// folder: no '/' (so no other folder, no absolute path, no ".."), no NUL,
// at most 255 bytes. Empty when it can.
std::string tableFileNameProblem(const std::string& name);

// The name of a file in directory that differs from `name` only in ASCII
// case; empty when there is none.
std::string caseTwinIn(const std::filesystem::path& directory, const std::string& name);

// Whether name is a table of the folder (a table of the table-file module).
bool isFolderTable(sqlite3* db, const std::string& name);

// The statement that makes the table file a typed CREATE TABLE names:
// `typed` is that one statement as SQLite took it (in the main database),
// `fromSelect` whether it is CREATE TABLE ... AS SELECT. The columns of a
// column list and their declared types are taken as SQLite reads them.
// The result is the creation of a virtual table of the folder made new.
// Throws Error.
RewrittenText tableFileStatement(std::string_view typed, bool fromSelect);

} // namespace engine::files
