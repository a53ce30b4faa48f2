#pragma once

#include "engine/files/commit/newtablefile.h"
#include "engine/posix/filewriter.h"

#include <filesystem>
#include <string>

namespace engine::files {

// Writes a new CSV file to out: UTF-8 without a byte order mark, fields
// separated by `delimiter`, LF line ends, a header of the column names,
// fields quoted with " only where they hold the delimiter, a quote or a line
// break. Throws Error naming `fileName` for a BLOB or text that is not UTF-8.
void writeNewCsv(posix::FileWriter& out, const std::string& fileName, char delimiter,
                 const NewTable& table);

} // namespace engine::files
