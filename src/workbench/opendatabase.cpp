#include "opendatabase.h"

#include "directoryoffile.h"

#include "db/database.h"
#include "db/opendialog.h"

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
