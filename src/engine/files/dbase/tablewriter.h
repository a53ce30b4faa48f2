#pragma once

#include "engine/files/dbase/loadedtable.h"

#include "engine/files/vtab/tablefile.h"
#include "engine/posix/filewriter.h"

#include <filesystem>
#include <optional>

namespace engine::files::dbase {

// Writes a table with changes applied into a new table file, and, for a
// table with a memo file, into a new memo file (the old one copied, new
// values appended). Records the changes do not name are copied byte for
// byte; a deleted record is flagged, a replaced one rewritten in place, new
// ones appended; the header's record count and date are updated.
void writeTable(const LoadedTable& table, const ChangeSource& changes, posix::FileWriter& tableTarget,
                posix::FileWriter* memoTarget);

} // namespace engine::files::dbase
