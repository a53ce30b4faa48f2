#pragma once

class QPlainTextEdit;
class StatementHistory;
class TQuery;

// "Выполнить": runs the editor's whole text as one statement, or, when it
// holds several, as a script of them; each statement run goes into history.
// A statement is opened into the grid when its text contains "select" and
// executed otherwise; in a script, only the last one is.
void runStatement(TQuery& query, const QPlainTextEdit& editor, StatementHistory& history);

// Ctrl+Enter: runs the statement under the editor's cursor, or the
// selected text, as "Выполнить" runs the whole text.
void runStatementAtCursor(TQuery& query, const QPlainTextEdit& editor, StatementHistory& history);
