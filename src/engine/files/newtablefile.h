#pragma once

#include "engine/files/tablefile.h"

#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

namespace engine::files {

// A column of a table file that a statement makes, with the type the
// statement declares ("VARCHAR(20)"; empty when it declares none).
struct NewColumn {
    std::string name;
    std::string declaredType;
};

// The columns and rows of a table file that a statement makes.
struct NewTable {
    std::vector<NewColumn> fields;
    std::vector<Record> rows;
};

// The columns of `CREATE TABLE x (a INTEGER, b TEXT, PRIMARY KEY (a))`, one
// definition per entry; table constraints are left out.
NewTable newTableOf(const std::vector<std::string>& definitions);

// The columns and every row of a SELECT run on db. Throws Error.
NewTable newTableOfSelect(sqlite3* db, const std::string& select);

// Writes the table as a new file at path, in the format its extension
// names, flushed and put in place as a whole. Throws Error naming the file
// when the file exists (it is never replaced) or the format cannot hold a
// value.
void createTableFile(const std::filesystem::path& path, const NewTable& table,
                     const FileOptions& options);

} // namespace engine::files
