#pragma once

class QPlainTextEdit;
class TQuery;

// "Выполнить": runs the editor's whole text as one statement; opens it into
// the grid when the text contains "select", executes it otherwise.
void runStatement(TQuery& query, const QPlainTextEdit& editor);
