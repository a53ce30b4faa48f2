#include "db/connection/textplace.h"

StatementPlace placeOfIndex(const QString& text, qsizetype at, qsizetype from,
                            StatementPlace fromPlace)
{
    StatementPlace place = fromPlace;
    for (qsizetype i = from; i < at && i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < at && text.at(i + 1) == u'\n')
                ++i;
            ++place.line;
            place.column = 1;
        } else if (!(c.isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate())) {
            ++place.column;
        }
    }
    return place;
}

StatementPlace inWholeText(StatementPlace origin, StatementPlace place)
{
    if (place.line == 1)
        return {origin.line, origin.column + place.column - 1};
    return {origin.line + place.line - 1, place.column};
}
