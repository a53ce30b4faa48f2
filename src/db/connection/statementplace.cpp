#include "db/connection/statementplace.h"

#include "db/connection/parametermarkers.h"

namespace {

// The index in text of the character that holds byte `offset` of its UTF-8
// form (as toStdString() makes it, which writes a lone surrogate as "?");
// text's length when the offset lies beyond it.
qsizetype indexOfUtf8Offset(const QString& text, std::size_t offset)
{
    std::size_t bytes = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        std::size_t length = c.unicode() < 0x80 ? 1 : c.unicode() < 0x800 ? 2 : 3;
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        if (pair)
            length = 4;
        else if (c.isSurrogate())
            length = 1;
        if (offset < bytes + length)
            return i;
        bytes += length;
        if (pair)
            ++i;
    }
    return text.size();
}

// Characters (code points) among the first `index` QChars of line.
int columnsBefore(const QString& line, qsizetype index)
{
    int columns = 0;
    for (qsizetype i = 0; i < index; ++i) {
        if (!(line.at(i).isLowSurrogate() && i > 0 && line.at(i - 1).isHighSurrogate()))
            ++columns;
    }
    return columns;
}

} // namespace

StatementPlace placeInStatement(const QStringList& lines, const ParameterMarkers& sent,
                                std::size_t offset)
{
    const qsizetype at = sent.originalOffset(indexOfUtf8Offset(sent.text, offset));
    qsizetype start = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        const int lineNumber = static_cast<int>(i) + 1;
        if (at < start + line.size())
            return {lineNumber, columnsBefore(line, at - start) + 1};
        if (at < start + line.size() + 2 || i + 1 == lines.size())
            return {lineNumber, columnsBefore(line, line.size()) + 1};
        start += line.size() + 2; // the line and its CR LF
    }
    return {};
}

QString withPlace(const QString& message, StatementPlace place)
{
    return atFirstLineEnd(message, QStringLiteral(" (line %1, column %2)").arg(place.line).arg(place.column));
}

QString atFirstLineEnd(const QString& message, const QString& text)
{
    const qsizetype end = message.indexOf(u'\n');
    if (end < 0)
        return message + text;
    return message.left(end) + text + message.mid(end);
}

qsizetype indexOfColumn(const QString& line, int column)
{
    qsizetype i = 0;
    for (int c = 1; c < column && i < line.size(); ++c) {
        const bool pair = line.at(i).isHighSurrogate() && i + 1 < line.size()
            && line.at(i + 1).isLowSurrogate();
        i += pair ? 2 : 1;
    }
    return i;
}
