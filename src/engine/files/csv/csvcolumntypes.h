#pragma once

#include "engine/files/csv/csvsample.h"
#include "engine/files/vtab/sqltype.h"

#include <cstddef>
#include <vector>

namespace engine::files {

// The type of each of `codes.size()` columns as records [from, to) of the
// sample show it, each value taken as the reader takes it: TEXT for a
// column of codes (codes[i]) or of texts and no number, whose every value
// then reads as text; INTEGER for integers only, REAL for numbers of which
// some are not integers; NUMERIC for numbers and texts together, or no
// value at all, whose values read one by one as numbers or texts.
std::vector<SqlType> csvColumnTypesOf(const CsvSample& sample, std::size_t from, std::size_t to,
                                      const std::vector<bool>& codes);

} // namespace engine::files
