#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace engine {

struct DatabaseFile {
    std::filesystem::path path;
    std::string schema; // the file name without its extension
};

// What a directory holds for a SQLITE definition, each list sorted by name.
struct FolderContents {
    // SQLite database files: files named *.db, *.sqlite, *.sqlite3 or *.db3
    // (any case) that are empty or start with the SQLite header, and other
    // files that start with it.
    std::vector<DatabaseFile> databases;
    // The names (without the folder) of its table files: those with a table
    // file's extension (.csv, .dbf, ...), and database-named files that are
    // not SQLite databases.
    std::vector<std::string> tableFiles;
};

// Scans directory, once. Only files of at least 512 bytes (the smallest
// SQLite database) or with a database's name are opened, and without
// blocking, so a folder of devices or of /proc is scanned at once. When the
// directory holds what an interrupted commit of table files left (a
// journal, a new version), the commits are finished first
// (files::recoverCommits()) and the directory scanned again, so that no
// table is read before its commit is. Throws Error for a directory that
// cannot be read, and for a database-named file that cannot be read.
// definitionName is for messages.
FolderContents scanFolder(const std::filesystem::path& directory,
                          const std::string& definitionName);

} // namespace engine
