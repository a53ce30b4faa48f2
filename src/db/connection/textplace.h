#pragma once

#include "db/connection/statementplace.h"

#include <QString>

// Places in the editor's whole text of a statement taken out of it.

// The line and column of index `at` of text, lines ending at CR LF, a lone
// CR or a lone LF as the statement's lines do. Counting goes on from index
// `from`, whose place is `fromPlace`, when given.
StatementPlace placeOfIndex(const QString& text, qsizetype at, qsizetype from = 0,
                            StatementPlace fromPlace = {});

// Where `place`, a place in a statement whose first character is at `origin`
// of the whole text, lies in the whole text.
StatementPlace inWholeText(StatementPlace origin, StatementPlace place);
