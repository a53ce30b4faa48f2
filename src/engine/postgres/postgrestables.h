#pragma once

#include "engine/foldertablelist.h"

#include <vector>

namespace engine {

class Connection;

// The tables and views (plain, partitioned and foreign tables; views and
// materialized views) of the schemas other than the system's, that a
// PostgreSQL connection sees, sorted by schema and name. A table of the
// schema public is named as it is, any other by its schema too
// (sales.orders); a name that does not read back as written (capitals,
// blanks) is quoted. Runs one query on connection.
std::vector<ListedTable> listPostgresTables(Connection& connection);

} // namespace engine
