#pragma once

#include "engine/foldertablelist.h"

#include <optional>
#include <vector>

class TDatabase;

// The tables that the connected database's folder offers, read on the
// connection's thread. None for a database that is not a folder
// (PostgreSQL), and when the folder cannot be listed.
std::optional<std::vector<engine::ListedTable>> databaseTables(TDatabase& database);
