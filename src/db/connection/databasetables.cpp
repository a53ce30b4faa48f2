#include "db/connection/databasetables.h"

#include "db/connection/database.h"

#include "engine/connection.h"
#include "engine/postgres/postgrestables.h"

std::optional<std::vector<engine::ListedTable>> databaseTables(TDatabase& database)
{
    if (!database.connected())
        return std::nullopt;
    try {
        engine::Connection& connection = database.connection();
        std::vector<engine::ListedTable> tables;
        if (connection.listsTables()) {
            database.runOnConnection(
                [&] { tables = connection.tables(engine::Connection::TableDetail::Problems); }, nullptr);
            return tables;
        }
        // A server's catalog, read by a query of its own.
        database.runOnConnection([&] { tables = engine::listPostgresTables(connection); }, nullptr);
        if (tables.empty())
            return std::nullopt; // a database of no tables says nothing, as before
        return tables;
    } catch (const std::exception&) {
        return std::nullopt; // a list is not worth a message of its own
    }
}
