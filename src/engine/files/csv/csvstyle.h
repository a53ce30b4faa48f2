#pragma once

#include "engine/files/csv/csvdialect.h"
#include "engine/files/csv/csvnumber.h"
#include "engine/files/csv/csvsample.h"

#include <optional>
#include <vector>

namespace engine::files {

// The decimal mark of the sample's records from `from` on: a comma when more
// of their numbers are written `89,90` (or `1 234,50`) than `89.90`.
char csvDecimalMarkOf(const CsvSample& sample, std::size_t from);

// What separates groups of three digits in the sample's numbers, 0 for none:
// a blank, a no-break space or an apostrophe when more fields write numbers
// with it in groups of three than without; with a decimal point, also the
// comma or, with a decimal comma, the point, when every such field is one
// and the delimiter is not that mark.
char csvThousandsOf(const CsvSample& sample, std::size_t from);

// How each of the columns writes its numbers, from the records [from, to) of
// the sample: the file's decimal mark; its group separator when the column
// writes no number of four digits or more without it; its decimals when
// every REAL of the column has the same number of them.
std::vector<CsvNumberStyle> csvColumnStylesOf(const CsvSample& sample, std::size_t from,
                                              std::size_t to, std::size_t columns);

} // namespace engine::files
