#pragma once

#include <QString>
#include <QStringList>

// A statement text with its parameter markers replaced by "?".
struct ParameterMarkers {
    QString text;       // the text for the engine
    QStringList names;  // the markers' names, in the order they appear
};

// Rewrites the markers of text. The apostrophe, double quote and back quote
// each toggle one quoted state, whichever opened it; quoted text is left
// alone. Outside it, "::" becomes ":", and any other colon starts a marker
// whose name runs up to the next blank, comma, semicolon, ')', CR or LF
// (tabs and '=' belong to the name, which may be empty).
ParameterMarkers rewriteParameterMarkers(const QString& text);
