#pragma once

#include "engine/foldertablelist.h"
#include "engine/sqlite/sqlitedirectory.h"

#include <sqlite3.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace engine {

// Names that more than one of the attached database files holds: each gets
// a table in db's temp schema, which SQLite finds before any attached one,
// and every statement that names it without its file fails with a message
// that names the files and the qualified names (b.stock, "Склад".stock).
// Reads, UPDATE and DELETE fail as they are prepared, a rename as it runs;
// INSERT, DROP and the PRAGMAs that take a table name, which ask the table
// nothing before they run, must be refused by the connection's authorizer
// with messageFor(name). files are the attached files, their schemas as
// attached.
class AmbiguousNames {
public:
    AmbiguousNames(sqlite3* db, std::vector<DatabaseFile> files);
    AmbiguousNames(const AmbiguousNames&) = delete;
    AmbiguousNames& operator=(const AmbiguousNames&) = delete;

    // Marks the names that several of the folder's table files (or a table
    // file and an SQLite table) hold, once, at connect.
    void markFolderNames(const std::vector<NameMark>& marks);
    // Marks each name that several files hold now and has no mark yet (at
    // connect, and again after a statement that made or renamed a table or
    // view); a marked name's message names the files that hold it now.
    // Throws Error.
    void mark();
    // Why a statement that names `name` (any ASCII case) without its file
    // fails; null when the name is not marked.
    const std::string* messageFor(const std::string& name) const;

private:
    void create(const std::string& name, std::size_t index);

    sqlite3* db_;
    std::vector<DatabaseFile> files_;
    std::vector<NameMark>* shared_; // owned by db, which destroys it on close
    std::map<std::string, std::size_t> indexes_;       // into shared_, by lower-case name
    std::map<std::string, std::string> messages_;      // by lower-case name
    std::set<std::string> folderNames_;                // lower case, marked at connect
};

} // namespace engine
