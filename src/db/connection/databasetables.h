#pragma once

#include "engine/foldertablelist.h"

#include <vector>

class TDatabase;

// The tables that the connected database's folder offers, read on the
// connection's thread (Esc stops the wait). Empty for a database that is
// not a folder (PostgreSQL), and when the folder cannot be listed.
std::vector<engine::ListedTable> databaseTables(TDatabase& database);
