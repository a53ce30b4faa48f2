#include "db/connection/databasetables.h"

#include "db/connection/database.h"

#include "engine/config.h"
#include "engine/error.h"

std::vector<engine::ListedTable> databaseTables(TDatabase& database)
{
    if (!database.connected())
        return {};
    try {
        const engine::Config config = engine::Config::load();
        const engine::Definition definition =
            config.find(database.definitionName().toStdString()).mergedWith(database.overrides());
        if (definition.driver != "SQLITE")
            return {};
        std::vector<engine::ListedTable> tables;
        database.runOnConnectionQuietly([&] { tables = engine::listFolderTables(definition); }, {});
        return tables;
    } catch (const std::exception&) {
        return {}; // the connect read the same folder; a list is not worth a second message
    }
}
