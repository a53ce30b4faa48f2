#include "query.h"

#include "busycursor.h"
#include "database.h"
#include "databaseerror.h"
#include "parametermarkers.h"
#include "resultcache.h"
#include "sqltext.h"

#include "engine/connection.h"
#include "engine/error.h"
#include "engine/statement.h"

namespace {

// Runs an engine call; the engine's failures become failures without a
// component, in the engine's own words.
template <typename Call>
auto engineCall(Call call)
{
    try {
        return call();
    } catch (const engine::Error& e) {
        throw DatabaseError(QString::fromUtf8(e.what()));
    }
}

} // namespace

TQuery::TQuery(QObject* parent) : QObject(parent) {}

TQuery::~TQuery()
{
    close();
}

QString TQuery::sqlText() const
{
    return sqltext::engineText(sql_);
}

void TQuery::setSqlText(const QString& text)
{
    close();
    sql_ = sqltext::splitLines(text);
}

bool TQuery::active() const
{
    return result_ != nullptr;
}

void TQuery::open()
{
    if (active())
        return;
    TDatabase& database = connectedDatabase();
    std::unique_ptr<engine::Statement> statement = prepare(database);

    BusyCursor busy;
    if (!statement->returnsRows()) {
        engineCall([&] { statement->execute(); });
        return;
    }
    std::unique_ptr<ResultCache> result = engineCall([&] {
        auto cache = std::make_unique<ResultCache>(statement->open());
        cache->fetchMore(firstRows);
        return cache;
    });

    statement_ = std::move(statement);
    result_ = std::move(result);
    database_ = &database;
    database.registerDataSet(this);
    emit opened();
}

void TQuery::execSql()
{
    TDatabase& database = connectedDatabase();
    std::unique_ptr<engine::Statement> statement = prepare(database);
    BusyCursor busy;
    engineCall([&] { statement->execute(); });
}

void TQuery::close()
{
    if (!active())
        return;
    // Declared in this order so that the result goes before its statement.
    std::unique_ptr<engine::Statement> statement = std::move(statement_);
    std::unique_ptr<ResultCache> result = std::move(result_);
    if (database_)
        database_->unregisterDataSet(this);
    database_ = nullptr;
    // The views drop the result while it still exists.
    emit closed();
}

TDatabase& TQuery::connectedDatabase()
{
    TDatabase* database = TDatabase::find(databaseName_);
    if (!database)
        throw DatabaseError(QStringLiteral("Unknown database '%1'").arg(databaseName_), this);
    if (!database->connected())
        database->open();
    return *database;
}

std::unique_ptr<engine::Statement> TQuery::prepare(TDatabase& database)
{
    if (sql_.isEmpty())
        throw DatabaseError(QStringLiteral("No SQL statement available"), this);

    ParameterMarkers text{sqltext::engineText(sql_), {}};
    if (paramCheck_)
        text = rewriteParameterMarkers(text.text);

    std::unique_ptr<engine::Statement> statement;
    {
        BusyCursor busy;
        statement = engineCall([&] { return database.connection().prepare(text.text.toStdString()); });
    }
    if (!text.names.isEmpty())
        throw DatabaseError(QStringLiteral("No value for parameter %1").arg(quotedValue(text.names.first())), this);
    return statement;
}
