#pragma once

#include "engine/files/commit/foldercommit.h"
#include "engine/files/mapping/mappedfile.h"
#include "engine/files/vtab/tablestate.h"

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace engine::files {

// The transaction over a folder's table files on connection db: the files
// of every table it wrote are put in place together, all or none, and with
// the SQLite files it wrote (see FolderCommit).
class FolderTransaction {
public:
    explicit FolderTransaction(sqlite3* db) : db_(db) {}

    // One table under one of its names: SQLite begins, syncs and ends the
    // transaction on each name apart.
    struct Table {
        std::shared_ptr<TableState> state;
    };

    // The transaction reaches table (again): takes its file afresh when it
    // changed. Throws Error.
    void begin(Table& table);
    // The transaction writes to table: SQLite begins none on a table made
    // within it.
    void join(Table& table);
    // Writes and flushes the table's new version; the last table prepares
    // the folder's commit, which puts every version in place now when no
    // SQLite file is written. SQLite ignores what a commit returns, so this
    // is the last point where a commit can fail. Throws Error.
    void sync(Table& table);
    // The commit or rollback reached table; the first commit puts the
    // versions that SQLite's commit decided in place. A rollback removes a
    // file that the transaction made for table, if the name still holds
    // that very file, unchanged. Throws Error.
    void commit(Table& table);
    void rollback(Table& table);
    // The transaction made the file of state (CREATE TABLE), as it is now.
    void made(const std::shared_ptr<TableState>& state, const std::filesystem::path& path);

private:
    void leave(const Table& table);
    std::vector<FileCommit*> prepared() const;

    struct Made {
        std::shared_ptr<TableState> state;
        std::filesystem::path path;
        FileStamp stamp;
    };
    void forgetMade(const Table& table, bool remove);

    sqlite3* db_;
    FolderCommit commit_;
    std::vector<Made> made_;
    std::vector<Table*> begun_;  // in the order of their first write
    std::vector<Table*> synced_; // prepared for the commit
};

} // namespace engine::files
