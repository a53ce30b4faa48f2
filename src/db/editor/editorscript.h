#pragma once

#include "db/connection/script.h"

class QPlainTextEdit;
class TQuery;

// What "Выполнить" runs: the editor's whole text, as one statement when the
// engine of the query's database (connected first when it is not) finds no
// more than one in it, else as the script of its statements.
Script wholeScript(TQuery& query, const QPlainTextEdit& editor);

// What Ctrl+Enter runs: the selection, as wholeScript() takes the whole
// text; without one, the statement under the cursor (on a blank line
// between two, the one above), or the whole text as one statement when it
// holds no more than one.
Script scriptAtCursor(TQuery& query, const QPlainTextEdit& editor);
