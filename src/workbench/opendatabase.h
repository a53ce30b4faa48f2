#pragma once

class QAbstractButton;
class QString;
class TDatabase;
class TOpenDialog;

// "Открыть БД": lets the user choose a file, points the database at the
// file's directory, connects it and enables the run button.
void openDatabase(TOpenDialog& openDialog, TDatabase& database, QAbstractButton& runButton);

// The same command with the file already chosen (the program's argument):
// the dialog takes fileName as confirmed, and the rest runs as above.
void openDatabaseOf(const QString& fileName, TOpenDialog& openDialog, TDatabase& database,
                    QAbstractButton& runButton);
