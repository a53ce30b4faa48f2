#include "db/connection/script.h"

#include "db/connection/database.h"
#include "db/connection/textplace.h"

#include "engine/connection.h"

#include <string>
#include <vector>

namespace {

// The UTF-8 length of text.at(i), as toStdString() writes it (a lone
// surrogate as one "?"); a surrogate pair counts at its first half.
std::size_t utf8Length(const QString& text, qsizetype i)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
        return 4;
    if (c.isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())
        return 0;
    if (c.isSurrogate())
        return 1;
    return c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 ? 2 : 3;
}

// Turns the spans' byte offsets into indexes of part, in place.
void toIndexes(const QString& part, std::vector<engine::TextSpan>& spans)
{
    std::vector<std::size_t*> offsets;
    for (engine::TextSpan& span : spans) {
        offsets.push_back(&span.begin);
        offsets.push_back(&span.end);
    }
    std::size_t bytes = 0;
    qsizetype i = 0;
    for (std::size_t* offset : offsets) { // ascending
        while (i < part.size() && bytes + utf8Length(part, i) <= *offset)
            bytes += utf8Length(part, i++);
        *offset = std::size_t(i);
    }
}

// The first character of [from, to) of text that is not blank; from when all are.
qsizetype firstNonBlank(const QString& text, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i) {
        if (!text.at(i).isSpace())
            return i;
    }
    return from;
}

} // namespace

QList<ScriptStatement> splitScript(TDatabase& database, const QString& text, qsizetype from,
                                   qsizetype to)
{
    if (!database.connected())
        return {};
    const QString part = text.mid(from, to - from);
    const std::string utf8 = part.toStdString();
    std::vector<engine::TextSpan> spans = database.runOnConnection(
        [&] { return database.connection().splitStatements(utf8); }, nullptr);
    toIndexes(part, spans);

    QList<ScriptStatement> statements;
    qsizetype counted = 0;
    StatementPlace place;
    for (const engine::TextSpan& span : spans) {
        const qsizetype end = from + qsizetype(span.end);
        const qsizetype start = firstNonBlank(text, from + qsizetype(span.begin), end);
        place = placeOfIndex(text, start, counted, place);
        counted = start;
        statements.append({text.mid(start, end - start), start, end, place});
    }
    return statements;
}

qsizetype statementAt(const QList<ScriptStatement>& statements, qsizetype at)
{
    for (qsizetype i = 0; i < statements.size(); ++i) {
        if (at <= statements.at(i).end)
            return i == 0 || statements.at(i).start <= at ? i : i - 1;
    }
    return statements.size() - 1;
}
