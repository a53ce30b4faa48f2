#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>

struct ParameterMarkers;

// A place in the statement as the user typed it: a line and a column in
// it, both counted from 1; columns count characters.
struct StatementPlace {
    int line = 1;
    int column = 1;

    friend bool operator==(const StatementPlace&, const StatementPlace&) = default;
};

// The place in `lines`, the statement's lines, of byte offset `offset` into
// the UTF-8 text that the engine got: `sent`, the lines each followed by
// CR LF with their markers rewritten. A place in a line's break, at the very
// end or beyond is just past the last character of that line.
StatementPlace placeInStatement(const QStringList& lines, const ParameterMarkers& sent,
                                std::size_t offset);

// " (line 3, column 5)" put at the end of the first line of message.
QString withPlace(const QString& message, StatementPlace place);

// message with text put at the end of its first line.
QString atFirstLineEnd(const QString& message, const QString& text);

// Index of the character that starts at `column` (from 1) of line; the
// line's length when the column lies beyond it.
qsizetype indexOfColumn(const QString& line, int column);
