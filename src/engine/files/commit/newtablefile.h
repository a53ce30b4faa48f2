#pragma once

#include "engine/files/vtab/tablefile.h"

#include <sqlite3.h>

#include <filesystem>
#include <functional>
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
    // The rows after `rows`, read once as the file is written: each call
    // sets the next and returns true, false at the end. Throws Error.
    std::function<bool(Record&)> moreRows;
};

// Calls f with each row of table: its rows, then those moreRows gives.
void forEachRow(const NewTable& table, const std::function<void(const Record&)>& f);

// The columns of `CREATE TABLE x (a INTEGER, b TEXT, PRIMARY KEY (a))`, one
// definition per entry; table constraints are left out.
NewTable newTableOf(const std::vector<std::string>& definitions);

// The columns of a SELECT on db, and its rows as moreRows, which runs it
// (once) as they are read. Throws Error.
NewTable newTableOfSelect(sqlite3* db, const std::string& select);

// Writes the table as a new file at path, in the format its extension
// names, flushed and put in place as a whole. Throws Error naming the file
// when the file exists (it is never replaced) or the format cannot hold a
// value.
void createTableFile(const std::filesystem::path& path, const NewTable& table,
                     const FileOptions& options);

} // namespace engine::files
