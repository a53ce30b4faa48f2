#pragma once

#include <QString>
#include <QStringList>

// A statement text with its parameter markers replaced by "?".
struct ParameterMarkers {
    // One place where the text was rewritten: a marker became "?", or "::"
    // became ":". Each takes one character of the rewritten text.
    struct Rewrite {
        qsizetype at;             // its offset in the rewritten text
        qsizetype original;       // its offset in the original text
        qsizetype originalLength; // how long it was there
    };

    QString text;       // the text for the engine
    QStringList names;  // the markers' names, in the order they appear
    QList<Rewrite> rewrites; // in text order
    int doubledColons = 0;   // how many "::" became ":"

    // The offset in the original text of offset `at` of the rewritten text;
    // a rewritten character maps to the start of what it replaced.
    qsizetype originalOffset(qsizetype at) const;
};

// Rewrites the markers of text. The apostrophe, double quote and back quote
// each toggle one quoted state, whichever opened it; quoted text is left
// alone. Outside it, "::" becomes ":", and any other colon starts a marker
// whose name runs up to the next blank, comma, semicolon, ')', CR or LF
// (tabs and '=' belong to the name, which may be empty).
ParameterMarkers rewriteParameterMarkers(const QString& text);
