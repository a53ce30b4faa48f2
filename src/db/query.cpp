#include "query.h"

#include "busycursor.h"
#include "database.h"
#include "databaseerror.h"
#include "parametermarkers.h"
#include "resultcache.h"
#include "sqltext.h"
#include "statementfailure.h"

#include "engine/connection.h"
#include "engine/error.h"
#include "engine/statement.h"

namespace {

// Runs an engine call on the statement of `lines` that the engine got as
// `sent`; the engine's failures become failures without a component, in the
// engine's own words and placed in the user's text where the engine says.
template <typename Call>
auto engineCall(Call call, const QStringList& lines, const ParameterMarkers& sent)
{
    try {
        return call();
    } catch (const engine::Error& e) {
        throw statementFailure(e, lines, sent);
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
        engineCall([&] { statement->execute(); }, sql_, sent_);
        return;
    }
    std::unique_ptr<ResultCache> result = engineCall([&] {
        auto cache = std::make_unique<ResultCache>(statement->open());
        cache->fetchMore(firstRows);
        return cache;
    }, sql_, sent_);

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
    engineCall([&] { statement->execute(); }, sql_, sent_);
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

    sent_ = ParameterMarkers{};
    sent_.text = sqltext::engineText(sql_);
    if (paramCheck_)
        sent_ = rewriteParameterMarkers(sent_.text);

    std::unique_ptr<engine::Statement> statement;
    {
        BusyCursor busy;
        statement = engineCall([&] { return database.connection().prepare(sent_.text.toStdString()); },
                               sql_, sent_);
    }
    // The program supplies no values: the first marker's name, else the
    // first parameter in the engine's own syntax ("?1", "@who", "$1").
    if (!sent_.names.isEmpty())
        throw DatabaseError(QStringLiteral("No value for parameter %1").arg(quotedValue(sent_.names.first())), this);
    if (statement->parameterCount() > 0)
        throw DatabaseError(QStringLiteral("No value for parameter %1")
                                .arg(quotedValue(QString::fromStdString(statement->parameterName(1)))),
                            this);
    return statement;
}
