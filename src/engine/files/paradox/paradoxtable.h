#pragma once

#include "engine/files/vtab/tablefile.h"

#include <filesystem>
#include <memory>

namespace engine::files {

// A Paradox table (.db, with its memo file .mb when it has one), read
// through Debian's pxlib. Paradox tables are read-only here: a write through
// pxlib would rewrite the header in place and leave the indexes stale.
// Opening reads nothing; the header is read on first use.
std::unique_ptr<TableFile> openParadoxTable(const std::filesystem::path& path,
                                            const FileOptions& options);

// Whether the file's header is a Paradox table's (record size, header size,
// a table's file type, version 3.0 to 7.0). False for a file that cannot be
// read.
bool isParadoxTable(const std::filesystem::path& path);

} // namespace engine::files
