#include "db/widgets/opendialog.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>

TOpenDialog::TOpenDialog(QObject* parent) : QObject(parent) {}

QWidget* TOpenDialog::dialogParent() const
{
    if (auto* widget = qobject_cast<QWidget*>(parent()))
        return widget->window();
    return QApplication::activeWindow();
}

// The dialog opens in the folder of the last name with the name selected.
// When that folder does not exist, it opens in the nearest folder above it
// that does, with the whole name filled in, so that Enter gives it again.
void TOpenDialog::offerLastName(QFileDialog& dialog) const
{
    const QFileInfo last(fileName_);
    if (QFileInfo(last.absolutePath()).isDir()) {
        dialog.selectFile(fileName_);
        return;
    }
    QString folder = last.absolutePath();
    while (!QFileInfo(folder).isDir()) {
        const QString parent = QFileInfo(folder).path();
        if (parent == folder)
            break;
        folder = parent;
    }
    dialog.setDirectory(folder);
    if (auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        edit->setText(last.absoluteFilePath());
    else
        dialog.selectFile(fileName_);
}

// Some window managers activate nothing when a dialog accepted with a
// double-click closes; a window left inactive gets no focus events, and a
// screen reader then ignores everything in it.
void TOpenDialog::activateAgain(QWidget* window)
{
    if (!window)
        return;
    window->raise();
    window->activateWindow();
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
    dialog.setIconProvider(&iconProvider_);
    if (!fileName_.isEmpty())
        offerLastName(dialog);
    const int answer = dialog.exec();
    activateAgain(dialog.parentWidget());
    if (answer != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    fileName_ = dialog.selectedFiles().constFirst();
    return true;
}

void TOpenDialog::choose(const QString& fileName)
{
    fileName_ = QFileInfo(fileName).absoluteFilePath();
}
