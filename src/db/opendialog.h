#pragma once

#include <QObject>
#include <QString>

// The file-open dialog: asks the user for a file name.
class TOpenDialog : public QObject {
    Q_OBJECT
public:
    explicit TOpenDialog(QObject* parent = nullptr);

    // Shows the modal dialog; true when the user confirmed a file name.
    bool execute();
    QString fileName() const { return fileName_; }

private:
    QString fileName_;
};
