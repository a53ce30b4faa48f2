#include "db/widgets/noticetext.h"

#include "db/widgets/translation.h"

#include "engine/foldertablelist.h"

#include <algorithm>
#include <climits>

QString NoticeText::number(qint64 value)
{
    return messagesLocale().toString(value);
}

QString NoticeText::duration(qint64 nanoseconds)
{
    const qint64 ms = nanoseconds / 1000000;
    if (ms < 1000)
        return tr("%1 ms").arg(number(ms));
    if (ms < 60000)
        return tr("%1 s").arg(messagesLocale().toString(double(ms) / 1000.0, 'f', 1));
    return tr("%1 min %2 s").arg(number(ms / 60000)).arg(number(ms / 1000 % 60));
}

QString NoticeText::rows(qint64 count)
{
    if (count == 0)
        return tr("no rows");
    if (count == 1)
        return tr("1 row");
    return tr("%1 rows", "", int(std::min<qint64>(count, INT_MAX))).arg(number(count));
}

// What a statement did, by its kind; a kind with a count says how many rows.
static QString what(const StatementOutcome& outcome)
{
    const QString& c = outcome.command;
    if (outcome.rows) {
        const qint64 n = *outcome.rows;
        const int plural = int(std::min<qint64>(n, INT_MAX));
        if (c == u"INSERT")
            return n == 0   ? NoticeText::tr("no rows inserted")
                : n == 1    ? NoticeText::tr("1 row inserted")
                            : NoticeText::tr("%1 rows inserted", "", plural).arg(messagesLocale().toString(n));
        if (c == u"UPDATE" || c == u"MERGE")
            return n == 0   ? NoticeText::tr("no rows matched")
                : n == 1    ? NoticeText::tr("1 row changed")
                            : NoticeText::tr("%1 rows changed", "", plural).arg(messagesLocale().toString(n));
        if (c == u"DELETE")
            return n == 0   ? NoticeText::tr("no rows matched")
                : n == 1    ? NoticeText::tr("1 row deleted")
                            : NoticeText::tr("%1 rows deleted", "", plural).arg(messagesLocale().toString(n));
        if (c == u"COPY")
            return n == 1 ? NoticeText::tr("1 row copied")
                          : NoticeText::tr("%1 rows copied", "", plural).arg(messagesLocale().toString(n));
    }
    if (c == u"CREATE TABLE")
        return NoticeText::tr("table created");
    if (c == u"CREATE VIEW")
        return NoticeText::tr("view created");
    if (c == u"CREATE INDEX")
        return NoticeText::tr("index created");
    if (c == u"CREATE TRIGGER")
        return NoticeText::tr("trigger created");
    if (c == u"DROP TABLE")
        return NoticeText::tr("table dropped");
    if (c == u"DROP VIEW")
        return NoticeText::tr("view dropped");
    if (c == u"DROP INDEX")
        return NoticeText::tr("index dropped");
    if (c == u"DROP TRIGGER")
        return NoticeText::tr("trigger dropped");
    if (c == u"ALTER TABLE")
        return NoticeText::tr("table altered");
    return NoticeText::tr("done");
}

QString NoticeText::outcome(const StatementOutcome& outcome)
{
    return tr("%1 in %2", "what a statement did, in how long").arg(what(outcome), duration(outcome.nanoseconds));
}

QString NoticeText::resultRows(qint64 count, Reading reading, qint64 firstRowsNanoseconds)
{
    QString read;
    switch (reading) {
    case Reading::Going:
        read = tr("reading… %1").arg(rows(count));
        break;
    case Reading::Done:
        read = rows(count);
        break;
    case Reading::Stopped:
        read = tr("%1, reading stopped").arg(rows(count));
        break;
    case Reading::Paused:
        read = tr("%1 so far").arg(rows(count));
        break;
    }
    return tr("%1 · first screen in %2").arg(read, duration(firstRowsNanoseconds));
}

QStringList NoticeText::runNotes(const RunNotes& notes)
{
    QStringList lines;
    if (notes.statements > 1)
        lines.append(tr("%1 statements in %2", "", notes.statements)
                         .arg(number(notes.statements), duration(notes.nanoseconds)));
    if (!notes.historyFailure.isEmpty())
        lines.append(notes.historyFailure);
    return lines;
}

QString NoticeText::running()
{
    return tr("running… Esc cancels");
}

QString NoticeText::stopped(qint64 nanoseconds, bool cancelled)
{
    return cancelled ? tr("cancelled after %1").arg(duration(nanoseconds))
                     : tr("failed after %1").arg(duration(nanoseconds));
}

QString NoticeText::saving(qint64 count)
{
    return tr("saving… %1").arg(rows(count));
}

QString NoticeText::saved(qint64 count, const QString& fileName)
{
    if (count == 1)
        return tr("1 row saved to %1").arg(fileName);
    return tr("%1 rows saved to %2", "", int(std::min<qint64>(count, INT_MAX))).arg(number(count), fileName);
}

QString NoticeText::savingStopped()
{
    return tr("saving stopped; no file written");
}

QString NoticeText::savingFailed()
{
    return tr("saving failed; the file is as it was");
}

QStringList NoticeText::notices(const StatementNotices& notices, int maxLines)
{
    QStringList lines;
    if (notices.newSession)
        lines.append(tr("new connection: transaction and session settings lost"));
    const qint64 count = notices.kept.size() + notices.dropped;
    if (count == 0)
        return lines;
    const qint64 room = std::max<qint64>(1, maxLines - lines.size());
    const qint64 shown = std::min<qint64>(notices.kept.size(), count <= room ? count : room - 1);
    for (qsizetype i = 0; i < shown; ++i) {
        const StatementNotice& notice = notices.kept[i];
        lines.append(notice.severity.isEmpty() ? notice.message
                                               : QStringLiteral("%1: %2").arg(notice.severity, notice.message));
    }
    if (shown < count) {
        const qint64 more = count - shown;
        lines.append(tr("and %1 more", "", int(std::min<qint64>(more, INT_MAX))).arg(number(more)));
    }
    return lines;
}

static QString kindName(engine::TableKind kind)
{
    switch (kind) {
    case engine::TableKind::SqliteTable:
        return NoticeText::tr("SQLite table");
    case engine::TableKind::SqliteView:
        return NoticeText::tr("SQLite view");
    case engine::TableKind::Csv:
        return QStringLiteral("CSV");
    case engine::TableKind::Dbase:
        return QStringLiteral("dBase");
    case engine::TableKind::Paradox:
        return QStringLiteral("Paradox");
    case engine::TableKind::PostgresTable:
        return NoticeText::tr("PostgreSQL table");
    case engine::TableKind::PostgresView:
        return NoticeText::tr("PostgreSQL view");
    case engine::TableKind::Unreadable:
        break;
    }
    return NoticeText::tr("no table format");
}

int NoticeText::lastFirstTable(const std::vector<engine::ListedTable>& tables, int maxLines)
{
    return std::max(0, int(tables.size()) - std::max(1, maxLines - 1));
}

QStringList NoticeText::tables(const std::vector<engine::ListedTable>& tables, int maxLines, int first)
{
    const bool database = !tables.empty() && (tables.front().kind == engine::TableKind::PostgresTable
                                              || tables.front().kind == engine::TableKind::PostgresView);
    if (tables.empty())
        return {tr("The folder holds no tables.")};
    QStringList lines{database ? tr("Tables of the database:") : tr("Tables of the folder:")};
    const int room = std::max(1, maxLines - 1);
    const int left = int(tables.size()) - first;
    const int shown = left <= room ? left : room - 1;
    for (int i = first; i < first + shown; ++i) {
        const engine::ListedTable& t = tables[std::size_t(i)];
        const QString name = QString::fromStdString(engine::shownName(t));
        if (t.problem.empty())
            lines.append(tr("%1 — %2, %3").arg(name, kindName(t.kind), QString::fromStdString(t.file)));
        else
            lines.append(tr("%1 — %2: %3").arg(name, kindName(t.kind), QString::fromStdString(t.problem)));
    }
    if (shown < left) {
        const int more = left - shown;
        lines.append(tr("and %1 more", "", more).arg(number(more)));
    }
    return lines;
}

static QString delimiterName(char delimiter)
{
    switch (delimiter) {
    case ' ':
        return NoticeText::tr("blanks");
    case ';':
        return NoticeText::tr("semicolon");
    case '\t':
        return NoticeText::tr("tab");
    case ',':
        return NoticeText::tr("comma");
    default:
        return QString(QLatin1Char(delimiter));
    }
}

QString NoticeText::guessed(const engine::LayoutGuess& guess)
{
    QStringList items;
    if (guess.noHeader)
        items << tr("header: no");
    else if (guess.headerLines > 1)
        items << tr("header: %1 lines").arg(guess.headerLines);
    if (guess.delimiter)
        items << tr("delimiter: %1").arg(delimiterName(guess.delimiter));
    if (guess.blankAfterDelimiter)
        items << tr("blanks after the delimiter skipped");
    if (guess.descriptionSkipped)
        items << tr("description line at the top skipped");
    if (guess.totalsSkipped)
        items << tr("totals line at the end skipped");
    return tr("%1 (%2 corrects it)", "what was guessed of a file, and its override file")
        .arg(items.join(QStringLiteral("; ")), QString::fromStdString(guess.overrideFile));
}
