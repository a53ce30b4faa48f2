#include "opendialog.h"

TOpenDialog::TOpenDialog(QObject* parent) : QObject(parent) {}

bool TOpenDialog::execute()
{
    return false;
}
