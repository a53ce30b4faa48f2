#pragma once

#include <sqlite3.h>

#include <string>

namespace engine::files {

// Whether a table of this name is a file of the folder that CREATE TABLE
// makes: "name.csv", "name.tsv" or "name.dbf", in any case.
bool isNewTableFileName(const std::string& name);

// On a connection to a folder of table files, `CREATE TABLE "x.csv" (...)`
// and `CREATE TABLE "x.csv" AS SELECT ...` (and .tsv, .dbf) become the
// creation of a table file: the text of a virtual table of the folder made
// new. Any other text, and any text on another connection, comes back as
// it is.
std::string tableFileStatement(sqlite3* db, const std::string& text);

} // namespace engine::files
