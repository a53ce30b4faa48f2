#pragma once

#include "db/widgets/fileiconprovider.h"

#include <QCoreApplication>
#include <QString>

class QWidget;

// The dialog that asks where to save a result: comma- or tab-separated
// text, `.csv` added to a name without a suffix, the replacing of an
// existing file confirmed. From the second use on it opens with the last
// name chosen.
class SaveDialog {
    Q_DECLARE_TR_FUNCTIONS(SaveDialog)
public:
    // The file name chosen, or empty when the dialog was cancelled.
    QString ask(QWidget* parent);

private:
    QString fileName_;
    FileIconProvider iconProvider_;
};
