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

// On the connection's thread: the folder's tables as the connection
// installed them, the one list the grid shows too.
CompletionCatalog folderCatalog(engine::Connection& connection)
{
    CompletionCatalog catalog;
    catalog.keywords = texts(engine::sqliteKeywords());
    catalog.reserved = catalog.keywords;
    for (const engine::ListedTable& listed : connection.tables()) {
        if (listed.names.empty())
            continue; // no name reaches it
        CompletionCatalog::Table table;
        table.name = QString::fromStdString(engine::shownName(listed));
        if (isTableFile(listed.kind))
            table.file = QString::fromStdString(listed.file);
        // A table file is always known by its file name, whatever its name.
        if (listed.problem.empty())
            table.unreadColumns = isTableFile(listed.kind) ? table.file : table.name;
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
                               QString::fromStdString(table.schema), texts(table.columns), QString()});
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
                                                        : folderCatalog(*connection);
        } catch (const std::exception&) {
        }
        QMetaObject::invokeMethod(qApp, [receiver, done, catalog] {
            if (receiver)
                done(catalog);
        }, Qt::QueuedConnection);
    });
}

void readCompletionColumns(TDatabase& database, QObject* receiver, QStringList tables,
                           std::function<void(QList<QStringList>)> done)
{
    if (!database.connected()) {
        done(QList<QStringList>(tables.size()));
        return;
    }
    engine::Connection* connection = &database.connection();
    database.postToConnection([connection, tables, receiver = QPointer<QObject>(receiver), done = std::move(done)] {
        QList<QStringList> columns;
        try {
            for (const QString& table : tables)
                columns.append(texts(engine::sqliteColumns(*connection, table.toStdString())));
        } catch (const std::exception&) {
        }
        columns.resize(tables.size());
        QMetaObject::invokeMethod(qApp, [receiver, done, columns] {
            if (receiver)
                done(columns);
        }, Qt::QueuedConnection);
    });
}
