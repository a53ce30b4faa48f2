#pragma once

#include "engine/files/tablestate.h"

#include <sqlite3.h>

#include <memory>
#include <vector>

namespace engine::files {

// The name of the virtual-table module over table files.
inline constexpr const char* fileTableModule = "tarnwick_file";

// Registers the module on db, over these tables: "CREATE VIRTUAL TABLE
// temp.x USING tarnwick_file(3)" makes x the fourth of them. Tables that
// share a state are one table under several names. Throws Error.
void registerFileTableModule(sqlite3* db, std::vector<std::shared_ptr<TableState>> tables);

} // namespace engine::files
