#pragma once

#include "engine/foldertablelist.h"

#include <optional>
#include <vector>

class TDatabase;

// The tables that the connected database offers, as its connection
// installed them (engine::Connection::tables()), asked on the connection's
// thread. None for a database that keeps no such list (PostgreSQL).
std::optional<std::vector<engine::ListedTable>> databaseTables(TDatabase& database);
