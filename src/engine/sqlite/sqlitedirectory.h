#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace engine {

struct DatabaseFile {
    std::filesystem::path path;
    std::string schema; // the file name without its extension
};

// The SQLite database files in directory, sorted by name: files named
// *.db, *.sqlite, *.sqlite3 or *.db3 (any case), and other files that start
// with the SQLite header. Throws Error for a directory that cannot be read,
// and for a file with such a name that cannot be read or is not a database
// (an empty one is an empty database). definitionName is for messages.
std::vector<DatabaseFile> findDatabaseFiles(const std::filesystem::path& directory,
                                            const std::string& definitionName);

} // namespace engine
