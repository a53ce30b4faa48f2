#include "db/widgets/gridnews.h"

#include "db/connection/database.h"
#include "db/connection/databasetables.h"
#include "db/connection/query.h"
#include "db/connection/resultdrain.h"
#include "db/connection/runnotes.h"
#include "db/threading/waitnews.h"
#include "db/widgets/application.h"
#include "db/widgets/dbgrid.h"
#include "db/widgets/gridnotice.h"
#include "db/widgets/noticetext.h"

#include "engine/results/resultcache.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

GridNews::GridNews(TQuery& query, TDatabase& database, TDBGrid& grid)
    : QObject(&grid), query_(&query), database_(&database), notice_(new GridNotice(grid))
{
    connect(&database, &TDatabase::connectionChanged, this, &GridNews::showTables);
    connect(&query, &TQuery::executed, this, &GridNews::showOutcome);
    connect(&query, &TQuery::failed, this, &GridNews::showFailure);
    connect(&query, &TQuery::opened, this, &GridNews::followResult);
    connect(&query, &TQuery::runNoted, this, &GridNews::showNotes);
    connect(&query, &TQuery::closed, notice_, &GridNotice::clear);

    // A wait of more than a second says that the work goes on and how to stop it.
    runningTimer_.setSingleShot(true);
    runningTimer_.setInterval(runningAfterMs);
    connect(&runningTimer_, &QTimer::timeout, this, &GridNews::showRunning);
    connect(&WaitNews::instance(), &WaitNews::waitBegan, this, [this] { runningTimer_.start(); });
    connect(&WaitNews::instance(), &WaitNews::waitEnded, this, &GridNews::endRunning);
    if (auto* application = qobject_cast<TApplication*>(QCoreApplication::instance()))
        connect(application, &TApplication::failureShown, this, &GridNews::keepFailure);
    followSaving(grid);
    connect(notice_, &GridNotice::scrollRequested, this, &GridNews::scrollTables);
    connect(notice_, &GridNotice::resized, this, [this] { scrollTables(0); });
}

void GridNews::showRunning()
{
    linesBeforeRunning_ = notice_->lines();
    cornerBeforeRunning_ = notice_->inCorner();
    running_ = true;
    notice_->showCornerLines({NoticeText::running()});
    notice_->announce();
}

// What the wait did shows next; when it showed nothing, the news before it comes back.
void GridNews::endRunning()
{
    runningTimer_.stop();
    if (!running_)
        return;
    running_ = false;
    if (notice_->lines() != QStringList{NoticeText::running()})
        return;
    if (cornerBeforeRunning_)
        notice_->showCornerLines(linesBeforeRunning_);
    else
        notice_->showLines(linesBeforeRunning_);
}

void GridNews::keepFailure(const QString& message)
{
    notice_->describeAlso(message);
}

void GridNews::followSaving(TDBGrid& grid)
{
    const ResultSave& save = grid.resultSave();
    const auto show = [this](const QString& line) { notice_->showCornerLine(line); };
    // How it ended is announced; the rows as they are written are not.
    const auto tell = [this](const QString& line) {
        notice_->showCornerLine(line);
        notice_->announce();
    };
    connect(&save, &ResultSave::started, this, [show] { show(NoticeText::saving(0)); });
    connect(&save, &ResultSave::progressed, this, [show](qint64 rows) { show(NoticeText::saving(rows)); });
    connect(&save, &ResultSave::saved, this, [tell](qint64 rows, const QString& fileName) {
        tell(NoticeText::saved(rows, QFileInfo(fileName).fileName()));
    });
    connect(&save, &ResultSave::stopped, this, [tell] { tell(NoticeText::savingStopped()); });
    connect(&save, &ResultSave::failed, this, [tell] { tell(NoticeText::savingFailed()); });
}

void GridNews::showTables()
{
    notice_->clear();
    tables_.clear();
    tableLines_.clear();
    if (!database_ || !database_->connected())
        return;
    if (auto tables = databaseTables(*database_)) {
        tables_ = std::move(*tables);
        showTablesFrom(0);
    }
    notice_->announce();
}

void GridNews::showTablesFrom(int first)
{
    firstTable_ = first;
    tableLines_ = NoticeText::tables(tables_, notice_->linesThatFit(), first);
    notice_->showLines(tableLines_);
}

// A list cut at the viewport's end is read on by scrolling the empty grid.
void GridNews::scrollTables(int lines)
{
    if (tableLines_.isEmpty() || notice_->lines() != tableLines_ || notice_->inCorner())
        return;
    const int last = NoticeText::lastFirstTable(tables_, notice_->linesThatFit());
    showTablesFrom(std::clamp(firstTable_ + lines, 0, last));
}

void GridNews::showOutcome(const StatementOutcome& outcome)
{
    notes_.clear();
    notice_->showLines(QStringList{NoticeText::outcome(outcome)}
                       + NoticeText::notices(outcome.notices, notice_->linesThatFit() - 1));
    notice_->announce();
}

void GridNews::showFailure(qint64 nanoseconds, bool cancelled)
{
    notes_.clear();
    const StatementNotices notices = query_ ? query_->notices() : StatementNotices{};
    notice_->showLines(QStringList{NoticeText::stopped(nanoseconds, cancelled)}
                       + NoticeText::notices(notices, notice_->linesThatFit() - 1));
    notice_->announce();
}

void GridNews::followResult()
{
    notes_.clear();
    announcedRows_ = false;
    if (ResultDrain* reader = query_->reader())
        connect(reader, &ResultDrain::rowsArrived, this, &GridNews::showRows);
    showRows();
}

void GridNews::showRows()
{
    const ResultCache* result = query_ ? query_->result() : nullptr;
    const ResultDrain* reader = query_ ? query_->reader() : nullptr;
    if (!result)
        return;
    using Reading = NoticeText::Reading;
    Reading reading = Reading::Done;
    // A reading that is not running yet is about to start; one that neither
    // runs nor was stopped waits at the full spill file for the user to scroll.
    if (reader && reader->stopped())
        reading = Reading::Stopped;
    else if (!result->atEnd())
        reading = reader && !reader->running() && result->spillFull() ? Reading::Paused : Reading::Going;
    QString line = NoticeText::resultRows(qint64(result->rowCount()), reading, query_->firstRowsNanoseconds());
    if (const QString guess = guessOfResult(); !guess.isEmpty())
        line += QStringLiteral(" · ") + guess;
    // The statement's notices above the count, which stays at the bottom.
    notice_->showCornerLines(NoticeText::notices(query_->notices(), notice_->linesThatFit() - 1)
                             << QStringList(notes_ + QStringList{line}).join(QStringLiteral(" · ")));
    // The count is spoken when it is first known and when the reading ends, not as it grows.
    if (reading != Reading::Going || !announcedRows_) {
        notice_->announce();
        announcedRows_ = reading == Reading::Going;
    }
}

// The notes come once the run's last statement has told what it did, and
// stay with that news.
void GridNews::showNotes(const RunNotes& notes)
{
    notes_ = NoticeText::runNotes(notes);
    if (query_ && query_->result())
        showRows();
    else
        notice_->showLines(notice_->lines() + notes_);
    notice_->announce();
}

// What was guessed of the table file that the query shows whole (`SELECT *
// FROM name`), where it is not the plain case; empty otherwise.
QString GridNews::guessOfResult() const
{
    static const QRegularExpression whole(
        QStringLiteral(R"(^\s*select\s+\*\s+from\s+("[^"]+"|[^\s;"]+)\s*;?\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = whole.match(query_->sql().join(QLatin1Char('\n')));
    if (!match.hasMatch())
        return {};
    QString name = match.captured(1);
    if (name.startsWith(QLatin1Char('"')))
        name = name.mid(1, name.size() - 2);
    for (const engine::ListedTable& t : tables_) {
        bool named = QString::fromStdString(t.file).compare(name, Qt::CaseInsensitive) == 0;
        for (const std::string& written : t.names) {
            QString listed = QString::fromStdString(written);
            if (listed.startsWith(QLatin1Char('"')))
                listed = listed.mid(1, listed.size() - 2);
            named = named || listed.compare(name, Qt::CaseInsensitive) == 0;
        }
        if (named && t.guess.any())
            return NoticeText::guessed(t.guess);
    }
    return {};
}
