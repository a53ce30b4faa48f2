#pragma once

#include "db/connection/statementplace.h"

#include <QString>

class QPlainTextEdit;

// The editor's whole text exactly as typed: the document's raw text, with
// only its paragraph and line separators (Return, Shift+Return) turned into
// line feeds. Unlike toPlainText(), a non-breaking space stays one.
QString memoText(const QPlainTextEdit& memo);

// Puts the editor's cursor at place in that text, and the focus in the
// editor; a place beyond a line's end is at its end, beyond the last line at
// the end of the text.
void placeMemoCursor(QPlainTextEdit& memo, StatementPlace place);
