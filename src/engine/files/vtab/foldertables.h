#pragma once

#include "engine/files/vtab/filetablemodule.h"
#include "engine/files/vtab/foldernames.h"
#include "engine/files/vtab/tablefile.h"
#include "engine/files/vtab/tablestates.h"
#include "engine/foldertablelist.h"
#include "engine/sql/sqlidentifier.h"

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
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

// The table files of a folder as a connection has them: their states, the
// names that reach them, and their list, which is made the first time it
// is asked for.
class FolderTables {
public:
    FolderTables() = default;
    // problems: why files (by number) cannot be used, as the connect found.
    FolderTables(std::shared_ptr<TableStates> states, FolderNames names,
                 std::map<std::size_t, std::string> problems);

    TableStates& states() const { return *states_; }
    // The table file that name (in any ASCII case) reaches, if any.
    std::optional<FileTableName> named(const std::string& name) const;
    // One entry per table file, by number; its names as SQL writes them.
    const std::vector<ListedTable>& listed() const;

private:
    std::shared_ptr<TableStates> states_;
    std::size_t files_ = 0; // at the connect; statements add to states_
    FolderNames names_;
    std::map<std::size_t, std::string> problems_;
    mutable std::optional<std::vector<ListedTable>> listed_;
};

// What installFolderTables() made.
struct InstalledTables {
    FolderTables tables;
    std::vector<NameMark> marks; // names that several tables hold
};

// Makes each table file a table of db, under its own file name whatever
// that is, and under its stem when no other table file,
// no other file's name and no SQLite table (sqliteTables) has the stem and
// SQLite keeps no such name for itself (sqlite_...). A stem that several of
// them hold is returned as a mark naming them all, and so is a file name
// that an SQLite table has too; two files whose names differ only in case
// get no name at all, and a mark for both their names.
// A file that no format reads is left out; one that cannot be read is a
// table whose every use fails with the reason. The tables are made in db's
// temp schema when a statement names them (installFileTables()); only the
// headers of files whose names are marked are read, for the mark's columns.
// Statements can then make new table files in `directory` (CREATE TABLE
// "x.csv"), also when it holds none yet. files are names without the
// folder; the work per file is the same in a folder of any size.
InstalledTables installFolderTables(sqlite3* db, const std::filesystem::path& directory,
                                    std::vector<std::string> files,
                                    const FileOptions& options,
                                    const std::vector<SqliteTableName>& sqliteTables);

// The kind of table a file of this name is (a .db file is Paradox only when
// its header says so).
TableKind kindOfTableFile(const std::filesystem::path& file);

} // namespace engine::files
