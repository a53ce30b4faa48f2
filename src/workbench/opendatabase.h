#pragma once

class QAbstractButton;
class TDatabase;
class TOpenDialog;

// "Открыть БД": lets the user choose a file, points the database at the
// file's directory, connects it and enables the run button.
void openDatabase(TOpenDialog& openDialog, TDatabase& database, QAbstractButton& runButton);
