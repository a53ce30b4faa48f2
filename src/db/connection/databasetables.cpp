#include "db/connection/databasetables.h"

#include "db/connection/database.h"

#include "engine/config.h"
#include "engine/error.h"
#include "engine/postgres/postgrestables.h"

std::optional<std::vector<engine::ListedTable>> databaseTables(TDatabase& database)
{
    if (!database.connected())
        return std::nullopt;
    try {
        const engine::Config config = engine::Config::load();
        const engine::Definition definition =
            config.find(database.definitionName().toStdString()).mergedWith(database.overrides());
        std::vector<engine::ListedTable> tables;
        if (definition.driver == "SQLITE")
            database.runOnConnection([&] { tables = engine::listFolderTables(definition); }, nullptr);
        else if (definition.driver == "POSTGRESQL")
            database.runOnConnection([&] { tables = engine::listPostgresTables(database.connection()); }, nullptr);
        else
            return std::nullopt;
        if (tables.empty() && definition.driver != "SQLITE")
            return std::nullopt; // a database of no tables says nothing, as before
        return tables;
    } catch (const std::exception&) {
        return std::nullopt; // the connect read the same folder or server; a list is not worth a second message
    }
}
