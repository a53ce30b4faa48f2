#pragma once

#include "engine/connection.h"

#include <string>
#include <vector>

namespace engine {

// One table or view that completion offers, with its columns in order.
struct CatalogTable {
    std::string schema; // empty where the engine has none to offer
    std::string name;
    std::vector<std::string> columns;
};

// What a database offers a statement's writer: its schemas, tables and
// columns, and the engine's own keywords.
struct Catalog {
    std::vector<std::string> keywords;
    std::vector<std::string> reserved; // the keywords that a name cannot be unquoted
    std::vector<std::string> schemas;
    std::vector<CatalogTable> tables;
};

// SQLite's keywords, as the library lists them.
std::vector<std::string> sqliteKeywords();

// The columns of table on an SQLite connection, by PRAGMA table_info;
// none when the table cannot be read.
std::vector<std::string> sqliteColumns(Connection& connection, const std::string& table);

// The schemas, tables, views and columns of a PostgreSQL database outside
// the system's schemas, and the server's keywords, in one round trip each.
Catalog postgresCatalog(Connection& connection);

} // namespace engine
