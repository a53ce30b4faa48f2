#include "workbench/opendatabase.h"

#include "workbench/directoryoffile.h"

#include "db/connection/database.h"
#include "db/widgets/opendialog.h"

#include <QAbstractButton>

void openDatabase(TOpenDialog& openDialog, TDatabase& database, QAbstractButton& runButton)
{
    if (!openDialog.execute())
        return;
    database.setConnected(false);
    database.clearParams();
    const QString directory = directoryOfFile(openDialog.fileName());
    database.addParam(QStringLiteral("path=") + directory);
    database.setConnected(true);
    runButton.setEnabled(true);
}
