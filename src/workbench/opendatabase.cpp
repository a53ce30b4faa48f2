#include "workbench/opendatabase.h"

#include "workbench/directoryoffile.h"

#include "db/connection/database.h"
#include "db/widgets/opendialog.h"

#include <QAbstractButton>

namespace {

// The steps after the dialog: connect to the chosen file's directory.
void connectToChosenDirectory(const TOpenDialog& openDialog, TDatabase& database,
                              QAbstractButton& runButton)
{
    database.setConnected(false);
    database.clearParams();
    const QString directory = directoryOfFile(openDialog.fileName());
    database.addParam(QStringLiteral("path=") + directory);
    database.setConnected(true);
    runButton.setEnabled(true);
}

} // namespace

void openDatabase(TOpenDialog& openDialog, TDatabase& database, QAbstractButton& runButton)
{
    if (!openDialog.execute())
        return;
    connectToChosenDirectory(openDialog, database, runButton);
}

void openDatabaseOf(const QString& fileName, TOpenDialog& openDialog, TDatabase& database,
                    QAbstractButton& runButton)
{
    openDialog.choose(fileName);
    connectToChosenDirectory(openDialog, database, runButton);
}
