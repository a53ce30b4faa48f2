#pragma once

#include "engine/files/vtab/tablestates.h"

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace engine::files {

// The name of the virtual-table module over table files.
inline constexpr const char* fileTableModule = "tarnwick_file";

// A name that reaches table `table` of the folder.
struct FileTableName {
    std::string name;
    std::size_t table;
};

// Registers the module on db, over these tables of a folder: "CREATE
// VIRTUAL TABLE temp.x USING tarnwick_file(3)" makes x the fourth of them;
// tables of one number are one table under several names.
// "... USING tarnwick_file(new, a INTEGER, b TEXT)" and "... USING
// tarnwick_file(new_as, SELECT ...)" make the file x in the folder first.
// Dropping a table is refused: its file stays. Makes no table:
// installFileTables() does, when a statement names one. Throws Error.
void registerFileTableModule(sqlite3* db, std::shared_ptr<TableStates> tables);

// Makes the temp table of each of these names, unless it has one; each
// table made is a change of db's temp schema, so a folder of many files
// makes only the tables its statements use. Throws Error.
void installFileTables(sqlite3* db, const std::vector<FileTableName>& tables);

// Whether the module is registered on db.
bool hasFileTableModule(sqlite3* db);

} // namespace engine::files
