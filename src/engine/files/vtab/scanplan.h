#pragma once

#include "engine/files/vtab/scanfilter.h"
#include "engine/files/vtab/tablefile.h"

#include <sqlite3.h>

#include <cstdint>
#include <vector>

namespace engine::files {

// How a scan of a table file uses a statement's constraints: xBestIndex
// chooses the plan, xFilter reads its arguments back. Every plan reads the
// whole file; the constraints only let it hand SQLite fewer rows, and a
// LIMIT end the read early.

// Fills the outputs of info for a scan of fields: the constraints the scan
// checks (SQLite still checks each row itself), named in idxStr as many
// as xFilter gets values, each as a letter and a column ("=2,>4,i1,");
// IN lists whole; the LIMIT and OFFSET when no other constraint and no
// ORDER BY could drop or reorder a row the scan gives. Returns an SQLite
// result code.
int planScan(sqlite3_index_info* info, const std::vector<Field>& fields);

// What xFilter receives for such a plan.
struct ScanArguments {
    std::vector<ScanConstraint> constraints;
    std::int64_t limit = -1; // rows the statement can use at most (LIMIT and OFFSET); -1: all
};

ScanArguments scanArguments(const char* idxStr, int argc, sqlite3_value** argv);

} // namespace engine::files
