#include "db/connection/scriptrun.h"

#include "db/connection/database.h"
#include "db/connection/query.h"
#include "db/history/statementhistory.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

// Puts the statements run into the history and tells the query's views
// about the run once it ends, whichever way: how many statements ran and in
// how long, and the history's failure.
class Notes {
public:
    Notes(TQuery& query, StatementHistory& history) : query_(query), history_(history)
    {
        clock_.start();
    }
    ~Notes()
    {
        history_.add(run_);
        const RunNotes notes{ran_, clock_.nsecsElapsed(), history_.takeFailure()};
        if (notes.statements > 1 || !notes.historyFailure.isEmpty())
            query_.noteRun(notes);
    }
    Notes(const Notes&) = delete;
    Notes& operator=(const Notes&) = delete;

    // The statement starts; it goes into the history unless unlisted.
    void starts(const QString& statement, bool unlisted)
    {
        if (!unlisted)
            run_.append(statement);
    }
    void ran(int statements) { ran_ = statements; }

private:
    TQuery& query_;
    StatementHistory& history_;
    QElapsedTimer clock_;
    int ran_ = 0;
    QStringList run_;
};

// Counts the cancels of the query's database: Esc or a close request
// during a step that ended all the same.
class CancelCount {
public:
    explicit CancelCount(const TQuery& query) : database_(TDatabase::find(query.databaseName()))
    {
        before_ = now();
    }
    bool changed() const { return now() != before_; }

private:
    int now() const { return database_ ? database_->escapeWatch().cancels() : 0; }

    TDatabase* database_;
    int before_ = 0;
};

} // namespace

void runScript(TQuery& query, const Script& script, const std::function<void(TQuery&)>& runLast,
               StatementHistory& history)
{
    Notes notes(query, history);
    const CancelCount cancels(query);
    const qsizetype count = script.statements.size();
    for (qsizetype i = 0; i < count; ++i) {
        const ScriptStatement& statement = script.statements.at(i);
        notes.starts(statement.text, script.unlisted);
        query.setSqlText(statement.text, statement.origin);
        try {
            if (i + 1 < count)
                query.execStep();
            else
                runLast(query);
        } catch (const DatabaseError& failure) {
            if (count == 1)
                throw;
            throw failure.withLineBelow(
                QCoreApplication::translate("Script", "The script stopped at statement %1 of %2 (line %3).")
                    .arg(i + 1).arg(count).arg(statement.origin.line),
                statement.origin);
        }
        if (i + 1 < count && cancels.changed())
            throw DatabaseError(
                QCoreApplication::translate("Script", "The script was cancelled after statement %1 of %2 (line %3)")
                    .arg(i + 1).arg(count).arg(statement.origin.line),
                &query);
    }
    notes.ran(int(count));
}
