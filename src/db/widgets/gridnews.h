#pragma once

#include "engine/foldertablelist.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include "engine/foldertablelist.h"

#include <vector>

class GridNotice;
class TDBGrid;
class TDatabase;
class TQuery;
struct RunNotes;
struct StatementOutcome;

// Tells in the grid what the query and the database did: what a statement
// without a result did and how long it took, how many rows a result has read
// and whether that is all, how long a run took to fail or to be cancelled,
// how many statements a script ran, each statement's notices, the folder's
// tables once the database connects, how the saving of a result goes, and,
// after `SELECT *` of a table file, what was guessed of its layout where it
// is not the plain case.
class GridNews : public QObject {
    Q_OBJECT
public:
    GridNews(TQuery& query, TDatabase& database, TDBGrid& grid);

    GridNotice& notice() const { return *notice_; }

    static constexpr int runningAfterMs = 1000;

private:
    void showTables();
    // The folder's list from its first-th table, while the notice shows it.
    void showTablesFrom(int first);
    void scrollTables(int lines);
    void showOutcome(const StatementOutcome& outcome);
    void showFailure(qint64 nanoseconds, bool cancelled);
    void followResult();
    void showRows();
    void showNotes(const RunNotes& notes);
    void showRunning();
    void endRunning();
    void keepFailure(const QString& message);
    void followSaving(TDBGrid& grid);
    QString guessOfResult() const;

    QPointer<TQuery> query_;
    QPointer<TDatabase> database_;
    GridNotice* notice_;
    QStringList notes_; // told with the news of the run that ended last
    QTimer runningTimer_;
    bool running_ = false;
    QStringList linesBeforeRunning_;
    bool cornerBeforeRunning_ = false;
    bool announcedRows_ = false;
    std::vector<engine::ListedTable> tables_; // the folder's, as last listed
    int firstTable_ = 0;
    QStringList tableLines_; // the lines of the list the notice shows
};
