#pragma once

#include <QItemSelection>

#include <memory>
#include <vector>

class QMimeData;
class ResultCache;

// What copying a grid's selected cells puts on the clipboard. One cell
// gives its whole value (NULL an empty text; a BLOB its bytes, and as text
// in hex). More cells give tab-separated lines with the column titles
// first, the way spreadsheets paste them: only the selected rows and
// columns, in the order shown; a cell left out of the selection is empty.
// Only rows that the result has read already are looked at.
//
// columnOrder lists the result's columns in the order the grid shows them.
std::unique_ptr<QMimeData> copyCells(ResultCache& result, const QItemSelection& selection,
                                     const std::vector<int>& columnOrder);
