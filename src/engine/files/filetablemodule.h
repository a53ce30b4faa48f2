#pragma once

#include "engine/files/tablestate.h"

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace engine::files {

// The name of the virtual-table module over table files.
inline constexpr const char* fileTableModule = "tarnwick_file";

// Registers the module on db, over these tables of the folder `directory`:
// "CREATE VIRTUAL TABLE temp.x USING tarnwick_file(3)" makes x the fourth of
// them. Tables that share a state are one table under several names.
// "... USING tarnwick_file(new, a INTEGER, b TEXT)" and "... USING
// tarnwick_file(new_as, SELECT ...)" make the file x in the folder first.
// Dropping a table is refused: its file stays. Throws Error.
void registerFileTableModule(sqlite3* db, std::vector<std::shared_ptr<TableState>> tables,
                             std::filesystem::path directory, FileOptions options);

// Whether the module is registered on db.
bool hasFileTableModule(sqlite3* db);

} // namespace engine::files
