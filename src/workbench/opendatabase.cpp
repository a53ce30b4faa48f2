#include "opendatabase.h"

#include "db/database.h"
#include "db/opendialog.h"

#include <QAbstractButton>

void openDatabase(TOpenDialog& openDialog, TDatabase& database, QAbstractButton& runButton)
{
    (void)openDialog;
    (void)database;
    (void)runButton;
}
