#pragma once

#include "db/connection/runnotes.h"
#include "db/connection/statementnotices.h"
#include "db/connection/statementoutcome.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <vector>

namespace engine { struct ListedTable; }
namespace engine { struct LayoutGuess; }

// The texts of the grid's notice, in the messages' language (tr()) with
// numbers as its locale writes them ("1,204 rows" in English).
class NoticeText {
    Q_DECLARE_TR_FUNCTIONS(NoticeText)
public:
    // How far the reading of a result has come.
    enum class Reading { Going, Done, Stopped, Paused };

    // "3 ms", "2.3 s", "1 min 5 s".
    static QString duration(qint64 nanoseconds);
    // "3 rows changed in 4 ms", "no rows matched in 1 ms", "table created in 2 ms".
    static QString outcome(const StatementOutcome& outcome);
    // "1,204 rows · first screen in 3 ms", "reading… 2,400,000 rows · ...".
    static QString resultRows(qint64 rows, Reading reading, qint64 firstRowsNanoseconds);
    // "3 statements in 5 ms" for a script, and why the history was not kept.
    static QStringList runNotes(const RunNotes& notes);
    // "running… Esc cancels": a wait for the engine that goes on.
    static QString running();
    // "cancelled after 2.3 s", "failed after 4 ms".
    static QString stopped(qint64 nanoseconds, bool cancelled);
    // "saving… 1,204 rows", "1,204 rows saved to out.csv", and how a saving
    // that did not end in a file ended.
    static QString saving(qint64 rows);
    static QString saved(qint64 rows, const QString& fileName);
    static QString savingStopped();
    static QString savingFailed();
    // One line per notice ("WARNING: row 1"), after the line that says the
    // connection is new where it is; at most maxLines in all, the last saying
    // "and N more" when they do not fit.
    static QStringList notices(const StatementNotices& notices, int maxLines);
    // A heading and one line per table from the first-th on, at most
    // maxLines in all, the last saying "and N more" when the rest do not fit.
    static QStringList tables(const std::vector<engine::ListedTable>& tables, int maxLines, int first = 0);
    // The first table that tables() can show with the rest all fitting in maxLines.
    static int lastFirstTable(const std::vector<engine::ListedTable>& tables, int maxLines);
    // What was guessed of a table file's layout and the file that corrects
    // it: "header: no; delimiter: blanks; totals line at the end skipped (t.csv.ini corrects it)".
    static QString guessed(const engine::LayoutGuess& guess);

private:
    static QString rows(qint64 count);
    static QString number(qint64 value);
};
