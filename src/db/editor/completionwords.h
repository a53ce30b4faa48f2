#pragma once

#include "db/editor/completioncatalog.h"

#include <QString>
#include <QStringList>

// The words of completion, apart from the editor: what is being typed, what
// the text names, and the names that fit.
namespace completionwords {

// The name being typed before index `cursor` of text.
struct Typed {
    qsizetype start = 0; // where it starts, with its opening quote
    QString prefix;      // as typed, with its opening quote
    QString qualifier;   // the name before a dot in front of it, unquoted; empty for none
};
Typed typedAt(const QString& text, qsizetype cursor);

// The tables that text names after FROM, JOIN, UPDATE and INTO, and their
// aliases, as indexes into catalog.tables.
struct Named {
    QList<qsizetype> tables;
    QList<std::pair<QString, qsizetype>> aliases; // alias, table
};
Named namedTables(const QString& text, const CompletionCatalog& catalog);

// name as a statement writes it: in double quotes when it is no plain
// identifier, is a keyword, or (folding to small letters) has capitals.
QString written(const QString& name, const CompletionCatalog& catalog);

// The tables whose columns complete typed: those the text names, or with a
// qualifier, the table or alias it is; as indexes into catalog.tables.
QList<qsizetype> columnTables(const QString& text, const Typed& typed, const CompletionCatalog& catalog);

// The names that complete typed: sorted, each once.
QStringList candidates(const QString& text, const Typed& typed, const CompletionCatalog& catalog);

} // namespace completionwords
