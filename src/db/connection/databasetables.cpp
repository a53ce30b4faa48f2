#include "db/connection/databasetables.h"

#include "db/connection/database.h"

#include "engine/config.h"
#include "engine/error.h"

std::optional<std::vector<engine::ListedTable>> databaseTables(TDatabase& database)
{
    if (!database.connected())
        return std::nullopt;
    try {
        const engine::Config config = engine::Config::load();
        const engine::Definition definition =
            config.find(database.definitionName().toStdString()).mergedWith(database.overrides());
        if (definition.driver != "SQLITE")
            return std::nullopt;
        std::vector<engine::ListedTable> tables;
        database.runOnConnection([&] { tables = engine::listFolderTables(definition); }, nullptr);
        return tables;
    } catch (const std::exception&) {
        return std::nullopt; // the connect read the same folder; a list is not worth a second message
    }
}
