#include "opendialog.h"

#include <QApplication>
#include <QFileDialog>

TOpenDialog::TOpenDialog(QObject* parent) : QObject(parent) {}

QWidget* TOpenDialog::dialogParent() const
{
    if (auto* widget = qobject_cast<QWidget*>(parent()))
        return widget->window();
    return QApplication::activeWindow();
}

bool TOpenDialog::execute()
{
    // Qt's own dialog rather than the platform's, so it behaves the same everywhere.
    // No filter, default suffix, start directory or title of our own.
    QFileDialog dialog(dialogParent());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setSizeGripEnabled(true);
    if (!fileName_.isEmpty())
        dialog.selectFile(fileName_);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName_ = dialog.selectedFiles().constFirst();
    return true;
}
