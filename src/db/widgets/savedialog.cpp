#include "db/widgets/savedialog.h"

#include <QFileDialog>

QString SaveDialog::ask(QWidget* parent)
{
    QFileDialog dialog(parent, tr("Save the result"));
    dialog.setOption(QFileDialog::DontUseNativeDialog); // as "Открыть БД" does
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setIconProvider(&iconProvider_);
    dialog.setNameFilters({tr("Comma-separated (*.csv)"), tr("Tab-separated (*.tsv)"), tr("All files (*)")});
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    if (!fileName_.isEmpty())
        dialog.selectFile(fileName_);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    fileName_ = dialog.selectedFiles().constFirst();
    return fileName_;
}
