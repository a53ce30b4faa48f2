#pragma once

#include "engine/files/vtab/filetablemodule.h"
#include "engine/files/vtab/tablefile.h"
#include "engine/foldertablelist.h"
#include "engine/sql/sqlidentifier.h"

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace engine::files {

using engine::lowerAscii;

// A table or view of the folder's SQLite files.
struct SqliteTableName {
    std::string name;
    std::string schema; // as attached ("main" for a lone file)
    std::string file;   // without the folder
};

class TableState;

// What installFolderTables() made.
struct InstalledTables {
    std::vector<ListedTable> files; // one per table file, in the order given
    std::vector<std::shared_ptr<TableState>> states; // of each of files
    std::vector<NameMark> marks;    // names that several tables hold
    std::vector<FileTableName> names; // each name that reaches a table file, and which
};

// Makes each table file a table of db, under its own file name whatever
// that is, and under its stem when no other table file,
// no other file's name and no SQLite table (sqliteTables) has the stem and
// SQLite keeps no such name for itself (sqlite_...). A stem that several of
// them hold is returned as a mark naming them all; two files whose names
// differ only in case get no name at all, and a mark for both their names.
// A file that no format reads is left out; one that cannot be read is a
// table whose every use fails with the reason. The tables are made in db's
// temp schema when a statement names them (installFileTables()); only the
// headers of files whose stem is marked are read, for the mark's columns.
// Statements can then make new table files in `directory` (CREATE TABLE
// "x.csv"), also when it holds none yet.
InstalledTables installFolderTables(sqlite3* db, const std::filesystem::path& directory,
                                    const std::vector<std::filesystem::path>& files,
                                    const FileOptions& options,
                                    const std::vector<SqliteTableName>& sqliteTables);

// The kind of table a file of this name is (a .db file is Paradox only when
// its header says so).
TableKind kindOfTableFile(const std::filesystem::path& file);

} // namespace engine::files
