#include "db/connection/query.h"

#include "db/connection/database.h"
#include "db/connection/databaseerror.h"
#include "db/connection/noticegathering.h"
#include "db/connection/parametermarkers.h"
#include "engine/results/resultcache.h"
#include "db/connection/resultdrain.h"
#include "db/connection/sqltext.h"
#include "db/connection/statementfailure.h"

#include "engine/connection.h"
#include "engine/error.h"
#include "engine/statement.h"

namespace {

// The failure of a COMMIT or ROLLBACK on a new connection, after the old one
// was lost with the transaction it was to end.
const QString lostTransactionText = QStringLiteral("new connection: transaction and session settings lost");

} // namespace

template <typename Job>
auto TQuery::runStatementJob(TDatabase& database, Job&& job) -> decltype(job())
{
    engine::Connection& connection = database.connection();
    return database.runOnConnection([&, notices = notices_] {
        const GatherNotices gather(connection, *notices);
        return job();
    }, this, statementFailures());
}

StatementOutcome TQuery::outcomeOf(TDatabase& database, const engine::Statement& statement,
                                   const QElapsedTimer& clock) const
{
    const engine::RunOutcome outcome = statement.outcome();
    StatementOutcome result{QString::fromStdString(outcome.command),
                            outcome.rows ? std::optional<qint64>(*outcome.rows) : std::nullopt,
                            clock.nsecsElapsed(), notices()};
    if (database.transactionLostBefore()) {
        const bool ends = result.command == u"COMMIT" || result.command == u"ROLLBACK";
        if (ends || result.command == u"BEGIN" || result.command == u"START TRANSACTION")
            database.forgetLostTransaction();
        if (ends)
            throw DatabaseError(lostTransactionText, this);
    }
    return result;
}

StatementNotices TQuery::notices() const
{
    return notices_ ? notices_->notices() : StatementNotices{};
}

void TQuery::beginNotices(TDatabase& database)
{
    notices_ = std::make_shared<NoticeGathering>();
    if (database.takeNewSessionNews())
        notices_->markNewSession();
}

TQuery::TQuery(QObject* parent) : QObject(parent) {}

TQuery::~TQuery()
{
    close();
}

void TQuery::setSqlText(const QString& text, StatementPlace origin)
{
    close();
    sql_ = sqltext::splitLines(text);
    origin_ = origin;
}

bool TQuery::active() const
{
    return result_ != nullptr;
}

TDatabase& TQuery::openDatabase()
{
    QElapsedTimer clock;
    clock.start();
    try {
        return connectedDatabase();
    } catch (...) {
        announceFailure(clock);
        throw;
    }
}

void TQuery::open()
{
    if (active())
        return;
    runTimed([this](TDatabase& database, const QElapsedTimer& clock) {
        openPrepared(database, prepare(database), clock);
    });
}

void TQuery::runTimed(const std::function<void(TDatabase&, const QElapsedTimer&)>& run)
{
    QElapsedTimer clock;
    clock.start();
    try {
        TDatabase& database = connectedDatabase();
        clock.start(); // the statement's time, without the connect
        beginNotices(database);
        run(database, clock);
    } catch (...) {
        announceFailure(clock);
        throw;
    }
}

void TQuery::openPrepared(TDatabase& database, std::unique_ptr<engine::Statement> statement,
                          const QElapsedTimer& clock)
{
    if (!statement->returnsRows()) {
        runStatementJob(database, [&] { statement->execute(); });
        emit executed(outcomeOf(database, *statement, clock));
        return;
    }
    engine::Connection& connection = database.connection();
    std::unique_ptr<ResultCache> result = runStatementJob(database, [&] {
        auto cache = std::make_unique<ResultCache>(
            std::make_unique<NoticeGatheringCursor>(statement->open(), connection, notices_));
        cache->fetchMore(firstRows);
        return cache;
    });
    firstRowsNanoseconds_ = clock.nsecsElapsed();

    statement_ = std::move(statement);
    result_ = std::move(result);
    drain_ = std::make_unique<ResultDrain>(database, *result_, statementFailures());
    database_ = &database;
    database.registerDataSet(this);
    emit opened();
    drain_->start();
}

void TQuery::execSql()
{
    runTimed([this](TDatabase& database, const QElapsedTimer& clock) { execute(database, clock); });
}

void TQuery::execute(TDatabase& database, const QElapsedTimer& clock)
{
    std::unique_ptr<engine::Statement> statement = prepare(database);
    // One that returns rows (PRAGMA, VALUES, EXPLAIN, SHOW, ... RETURNING) is
    // opened instead, so that its rows show; it still runs once.
    if (statement->returnsRows()) {
        close();
        return openPrepared(database, std::move(statement), clock);
    }
    runStatementJob(database, [&] { statement->execute(); });
    emit executed(outcomeOf(database, *statement, clock));
}

void TQuery::execStep()
{
    QElapsedTimer clock;
    clock.start();
    try {
        TDatabase& database = connectedDatabase();
        clock.start();
        beginNotices(database);
        std::unique_ptr<engine::Statement> statement = prepare(database);
        runStatementJob(database, [&] { statement->execute(); });
        outcomeOf(database, *statement, clock); // fails for the end of a lost transaction
    } catch (...) {
        announceFailure(clock);
        throw;
    }
}

void TQuery::announceFailure(const QElapsedTimer& clock)
{
    bool cancelled = false;
    try {
        throw;
    } catch (const DatabaseError& e) {
        cancelled = e.cancelled() && e.componentName() == objectName();
    } catch (...) {
    }
    emit failed(clock.nsecsElapsed(), cancelled);
}

ResultDrain* TQuery::reader() const
{
    return drain_.get();
}

void TQuery::close()
{
    if (!active())
        return;
    drain_->stop();
    // The views drop the result while it still exists.
    emit closed();
    drain_.reset();
    std::shared_ptr<engine::Statement> statement = std::move(statement_);
    std::shared_ptr<ResultCache> result = std::move(result_);
    if (database_) {
        database_->unregisterDataSet(this);
        // The result goes before its statement, on the thread that uses them.
        database_->postToConnection([statement, result]() mutable {
            result.reset();
            statement.reset();
        });
    }
    database_ = nullptr;
}

// The engine's failures on the statement the engine got: without a
// component, in the engine's own words and placed in the user's text where
// the engine says.
TDatabase::EngineFailure TQuery::statementFailures() const
{
    return [lines = sql_, sent = sent_, origin = origin_](const engine::Error& failure) {
        return statementFailure(failure, lines, sent, origin);
    };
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

    const std::string engineText = sent_.text.toStdString();
    std::unique_ptr<engine::Statement> statement =
        runStatementJob(database, [&] { return database.connection().prepare(engineText); });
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
