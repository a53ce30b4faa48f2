#pragma once

#include "db/widgets/fileiconprovider.h"

#include <QObject>
#include <QString>

class QFileDialog;
class QWidget;

// The file-open dialog: asks the user for a file name. Any name is accepted,
// of a file or folder that does not exist as well; from the second use on
// the dialog opens with the last chosen name filled in. The dialog never
// reads the files it lists.
class TOpenDialog : public QObject {
    Q_OBJECT
public:
    explicit TOpenDialog(QObject* parent = nullptr);

    // Shows the modal dialog; true when the user confirmed a file name.
    bool execute();
    // Takes fileName as if the user had confirmed it in the dialog: a name
    // relative to the current directory becomes its full path, without "." or "..".
    void choose(const QString& fileName);
    // The full path and name of the file last confirmed.
    QString fileName() const { return fileName_; }

private:
    QWidget* dialogParent() const;
    void offerLastName(QFileDialog& dialog) const;
    static void activateAgain(QWidget* window);

    QString fileName_;
    FileIconProvider iconProvider_;
};
