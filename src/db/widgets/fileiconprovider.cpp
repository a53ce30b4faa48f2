#include "db/widgets/fileiconprovider.h"

#include <QFileInfo>

QIcon FileIconProvider::icon(const QFileInfo& info) const
{
    if (info.isRoot())
        return icon(Drive);
    if (info.isDir())
        return icon(Folder);
    return icon(File);
}

QString FileIconProvider::type(const QFileInfo& info) const
{
    if (info.isDir())
        return QStringLiteral("Folder");
    const QString suffix = info.suffix();
    if (suffix.isEmpty())
        return QStringLiteral("File");
    return suffix.toUpper() + QStringLiteral(" File");
}
