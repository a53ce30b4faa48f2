#include "db/connection/memotext.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

QString memoText(const QPlainTextEdit& memo)
{
    QString text = memo.document()->toRawText();
    for (QChar& c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u'\n';
    }
    return text;
}

namespace {

bool isBreak(QChar c)
{
    return c == u'\r' || c == u'\n';
}

// Where line `line` (from 1) of text starts, lines ending at CR LF, a lone
// CR or a lone LF as the statement's lines do; the text's end when it has
// fewer lines.
qsizetype startOfLine(const QString& text, int line)
{
    qsizetype i = 0;
    for (int n = 1; n < line; ++n) {
        while (i < text.size() && !isBreak(text.at(i)))
            ++i;
        if (i == text.size())
            return i;
        const bool crLf = text.at(i) == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n';
        i += crLf ? 2 : 1;
    }
    return i;
}

} // namespace

void placeMemoCursor(QPlainTextEdit& memo, StatementPlace place)
{
    const QString text = memoText(memo);
    const qsizetype start = startOfLine(text, place.line);
    qsizetype end = start;
    while (end < text.size() && !isBreak(text.at(end)))
        ++end;
    QTextCursor cursor(memo.document());
    cursor.setPosition(start + indexOfColumn(text.mid(start, end - start), place.column));
    memo.setTextCursor(cursor);
    memo.setFocus();
}
