#include "db/editor/completioncatalog.h"

#include "db/connection/database.h"

#include "engine/catalog.h"
#include "engine/config.h"
#include "engine/connection.h"
#include "engine/foldertablelist.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

namespace {

QStringList texts(const std::vector<std::string>& values)
{
    QStringList list;
    for (const std::string& value : values)
        list.append(QString::fromStdString(value));
    return list;
}

bool isTableFile(engine::TableKind kind)
{
    return kind != engine::TableKind::SqliteTable && kind != engine::TableKind::SqliteView;
}

// The folder's tables, as its list has them. The one place that asks for
// them, so that completion follows wherever that list comes from.
std::vector<engine::ListedTable> folderTables(const engine::Definition& definition)
{
    return engine::listFolderTables(definition);
}

// On the connection's thread.
CompletionCatalog folderCatalog(engine::Connection& connection, const engine::Definition& definition)
{
    CompletionCatalog catalog;
    catalog.keywords = texts(engine::sqliteKeywords());
    catalog.reserved = catalog.keywords;
    for (const engine::ListedTable& listed : folderTables(definition)) {
        CompletionCatalog::Table table;
        table.name = QString::fromStdString(listed.name);
        if (isTableFile(listed.kind))
            table.file = QString::fromStdString(listed.file);
        // A table file is always known by its file name, whatever its name.
        const std::string columnsOf = isTableFile(listed.kind) ? listed.file : listed.name;
        if (listed.problem.empty())
            table.columns = texts(engine::sqliteColumns(connection, columnsOf));
        catalog.tables.append(table);
    }
    return catalog;
}

CompletionCatalog databaseCatalog(engine::Connection& connection)
{
    const engine::Catalog read = engine::postgresCatalog(connection);
    CompletionCatalog catalog;
    catalog.keywords = texts(read.keywords);
    catalog.reserved = texts(read.reserved);
    catalog.schemas = texts(read.schemas);
    catalog.foldsToLowerCase = true;
    for (const engine::CatalogTable& table : read.tables)
        catalog.tables.append({QString::fromStdString(table.name), QString(),
                               QString::fromStdString(table.schema), texts(table.columns)});
    return catalog;
}

} // namespace

void readCompletionCatalog(TDatabase& database, QObject* receiver,
                           std::function<void(std::optional<CompletionCatalog>)> done)
{
    std::optional<engine::Definition> definition;
    try {
        const engine::Config config = engine::Config::load();
        definition = config.find(database.definitionName().toStdString()).mergedWith(database.overrides());
    } catch (const std::exception&) {
    }
    if (!definition || !database.connected()) {
        done(std::nullopt);
        return;
    }
    engine::Connection* connection = &database.connection();
    database.postToConnection([connection, definition = *definition, receiver = QPointer<QObject>(receiver),
                               done = std::move(done)] {
        std::optional<CompletionCatalog> catalog;
        try {
            catalog = definition.driver == "POSTGRESQL" ? databaseCatalog(*connection)
                                                        : folderCatalog(*connection, definition);
        } catch (const std::exception&) {
        }
        QMetaObject::invokeMethod(qApp, [receiver, done, catalog] {
            if (receiver)
                done(catalog);
        }, Qt::QueuedConnection);
    });
}
