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
    // Table files: those with a table file's extension (.csv, .dbf, ...),
    // and database-named files that are not SQLite databases.
    std::vector<std::filesystem::path> tableFiles;
};

// Scans directory. Only files of at least 512 bytes (the smallest SQLite
// database) or with a database's name are opened, and without blocking, so
// a folder of devices or of /proc is scanned at once. Throws Error for a
// directory that cannot be read, and for a database-named file that cannot
// be read. definitionName is for messages.
FolderContents scanFolder(const std::filesystem::path& directory,
                          const std::string& definitionName);

} // namespace engine
