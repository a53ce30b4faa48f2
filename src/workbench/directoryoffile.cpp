#include "workbench/directoryoffile.h"

QStringView pathDelimiters()
{
#ifdef Q_OS_WIN
    return u"\\/:";
#else
    return u"/";
#endif
}

QString directoryOfFile(const QString& fileName, QStringView delimiters)
{
    for (qsizetype i = fileName.size(); i > 0; --i) {
        if (delimiters.contains(fileName[i - 1]))
            return fileName.left(i);
    }
    return QString();
}
