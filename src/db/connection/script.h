#pragma once

#include "db/connection/statementplace.h"

#include <QList>
#include <QString>

class TDatabase;

// One statement of a script taken out of the editor's text.
struct ScriptStatement {
    QString text;          // from its first character that is not blank
    qsizetype start = 0;   // where that text starts in the whole text
    qsizetype end = 0;     // just past its last character there
    StatementPlace origin; // the line and column of start

    friend bool operator==(const ScriptStatement&, const ScriptStatement&) = default;
};

// The statements to run, in order, from a text the user gave.
struct Script {
    QList<ScriptStatement> statements;
    // The text began with a blank, which keeps its statements out of the
    // history, as shells do with such lines.
    bool unlisted = false;
};

// The statements of characters [from, to) of text as the engine of the
// connected database reads a script, placed in the whole text. None when
// the database is not connected.
QList<ScriptStatement> splitScript(TDatabase& database, const QString& text, qsizetype from,
                                   qsizetype to);

// The index among statements of the one that holds character `at` of the
// whole text: on blanks between two, the one before; before the first, the
// first; after the last, the last. statements must not be empty.
qsizetype statementAt(const QList<ScriptStatement>& statements, qsizetype at);
