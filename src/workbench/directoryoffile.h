#pragma once

#include <QString>
#include <QStringView>

// The characters that end a directory in a file name on this platform:
// the slash on Linux; the backslash, the slash and the drive colon on Windows.
QStringView pathDelimiters();

// The file name cut after its last delimiter, keeping the delimiter
// ("/home/ann/orders.db" gives "/home/ann/"); empty when it has none.
QString directoryOfFile(const QString& fileName, QStringView delimiters = pathDelimiters());
