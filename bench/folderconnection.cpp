#include "folderconnection.h"

#include "engine/definition.h"
#include "engine/rowbatch.h"
#include "engine/sqlite/sqlitedriver.h"

std::unique_ptr<engine::Connection> connectFolder(const std::string& directory)
{
    engine::Definition definition;
    definition.name = "DATA1";
    definition.driver = "SQLITE";
    definition.parameters.set("PATH", directory);
    return engine::connectSqlite(definition);
}

std::size_t fetchAllRows(engine::Cursor& cursor)
{
    engine::RowBatch batch(static_cast<int>(cursor.columns().size()));
    std::size_t rows = 0;
    for (bool more = true; more;) {
        batch.clear();
        more = cursor.fetch(batch, 1000);
        rows += batch.rowCount();
    }
    return rows;
}
