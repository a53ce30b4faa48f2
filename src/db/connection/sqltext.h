#pragma once

#include <QString>
#include <QStringList>

// The statement text as a list of lines, and the text the engine receives.
namespace sqltext {

// Splits text at CR LF, lone CR and lone LF. A break at the very end adds no
// empty line; an empty text gives no lines.
QStringList splitLines(const QString& text);

// Every line followed by CR LF, the last one too.
QString engineText(const QStringList& lines);

// The text with only the ASCII capitals A to Z turned into small letters.
QString foldAsciiCapitals(const QString& text);

} // namespace sqltext
