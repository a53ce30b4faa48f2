#pragma once

#include "db/connection/database.h"
#include "db/connection/parametermarkers.h"
#include "db/connection/runnotes.h"
#include "db/connection/statementoutcome.h"
#include "db/connection/statementplace.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <memory>

namespace engine { class Statement; }
class NoticeGathering;
class ResultCache;
class ResultDrain;

// One SQL statement on the database it names. Results are read-only.
class TQuery : public QObject {
    Q_OBJECT
public:
    // Rows read when the result opens, so the first screen shows at once.
    static constexpr std::size_t firstRows = 1000;

    explicit TQuery(QObject* parent = nullptr);
    ~TQuery() override;

    QString databaseName() const { return databaseName_; }
    void setDatabaseName(const QString& name) { databaseName_ = name; }
    bool requestLive() const { return false; }
    bool paramCheck() const { return paramCheck_; }

    // The statement as lines; setting it closes the query. A statement taken
    // out of a longer text starts at `origin` there, where its failures are
    // placed.
    const QStringList& sql() const { return sql_; }
    void setSqlText(const QString& text, StatementPlace origin = {});

    bool active() const;
    // The database the query names, connected when it was not, as open()
    // and execSql() connect it (a failure is announced as theirs is).
    TDatabase& openDatabase();
    // Connects the database when needed, prepares and runs the statement and
    // opens its result. A statement that yields no result set runs once as
    // an executed one and leaves the query closed.
    void open();
    // Connects the database when needed, prepares and runs the statement
    // without a result, and releases it at once. A statement that returns
    // rows is opened instead (an open result is closed first), as open()
    // does, and runs once all the same.
    void execSql();
    // Runs the statement once as a step of a script: connects when needed,
    // prepares and runs it without a result, whatever it returns; rows are
    // discarded as the engine reads them. The query stays closed.
    void execStep();
    void close();

    // Tells the views more about the run that just ended.
    void noteRun(const RunNotes& notes) { emit runNoted(notes); }

    // The open result, or null while closed. After the first rows it goes
    // on reading in the background; reader() reads on demand and says when
    // rows arrive.
    ResultCache* result() const { return result_.get(); }
    ResultDrain* reader() const;
    // How long the open result took from preparing to its first rows.
    qint64 firstRowsNanoseconds() const { return firstRowsNanoseconds_; }
    // The notices of the statement run last, also of one that failed; while
    // its result is read, those that came so far.
    StatementNotices notices() const;

signals:
    void opened();
    void closed();
    // A statement without a result set ran, and what it did.
    void executed(const StatementOutcome& outcome);
    // Opening or executing failed (or was cancelled) after that long.
    void failed(qint64 nanoseconds, bool cancelled);
    void runNoted(const RunNotes& notes);

private:
    // Connects, gathers the statement's notices and calls run with the
    // statement's clock; a failure is announced with its time and rethrown.
    void runTimed(const std::function<void(TDatabase&, const QElapsedTimer&)>& run);
    void execute(TDatabase& database, const QElapsedTimer& clock);
    // Announces the failure being handled, which then goes on.
    void announceFailure(const QElapsedTimer& clock);
    TDatabase& connectedDatabase();
    // Starts the notices of a new statement on database.
    void beginNotices(TDatabase& database);
    // Runs a job of the statement on the connection, gathering its notices.
    template <typename Job>
    auto runStatementJob(TDatabase& database, Job&& job) -> decltype(job());
    // The outcome of a statement that ran; a COMMIT or ROLLBACK of a
    // transaction lost with an earlier connection fails instead.
    StatementOutcome outcomeOf(TDatabase& database, const engine::Statement& statement,
                               const QElapsedTimer& clock) const;
    std::unique_ptr<engine::Statement> prepare(TDatabase& database);
    TDatabase::EngineFailure statementFailures() const;
    // Runs a prepared statement and opens its result; one without a result
    // set runs as an executed one and leaves the query closed. The query
    // must be closed.
    void openPrepared(TDatabase& database, std::unique_ptr<engine::Statement> statement,
                      const QElapsedTimer& clock);

    QString databaseName_;
    bool paramCheck_ = true;
    QStringList sql_;
    StatementPlace origin_;
    ParameterMarkers sent_; // the statement as the engine got it
    QPointer<TDatabase> database_; // the database the open result came from
    std::unique_ptr<engine::Statement> statement_;
    std::unique_ptr<ResultCache> result_;
    std::unique_ptr<ResultDrain> drain_;
    std::shared_ptr<NoticeGathering> notices_;
    qint64 firstRowsNanoseconds_ = 0;
};
