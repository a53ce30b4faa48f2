#pragma once

#include <QFileIconProvider>

// Icons and type names for the file dialog, decided by a file's name and
// kind (folder, drive, file) alone. Qt's own provider reads the start of a
// file whose name does not tell its type, which blocks for good on files such
// as /proc/kmsg; this one never opens a file.
class FileIconProvider : public QFileIconProvider {
public:
    using QFileIconProvider::icon;
    QIcon icon(const QFileInfo& info) const override;
    // "Folder", "File", or the suffix in capitals and "File" ("DB File").
    QString type(const QFileInfo& info) const override;
};
