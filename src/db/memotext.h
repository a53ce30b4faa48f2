#pragma once

#include <QString>

class QPlainTextEdit;

// The editor's whole text exactly as typed: the document's raw text, with
// only its paragraph and line separators (Return, Shift+Return) turned into
// line feeds. Unlike toPlainText(), a non-breaking space stays one.
QString memoText(const QPlainTextEdit& memo);
