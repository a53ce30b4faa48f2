#pragma once

#include "engine/files/vtab/tablefile.h"

#include <filesystem>
#include <memory>

namespace engine::files {

// Whether a file of this name is a table file whatever its content: .csv,
// .tsv, .tab or .dbf, in any case.
bool hasTableFileExtension(const std::filesystem::path& path);

// Whether openTableFile() gives a table for a file of this name.
bool isTableFileName(const std::filesystem::path& path);

// The table file at path in the format its name says, or null when no
// format reads files of that name. A database-named file that is not an
// SQLite database is a Paradox table when its header says so; another
// SQLite database (".db" and the like) comes here too. Reads nothing.
std::unique_ptr<TableFile> openTableFile(const std::filesystem::path& path,
                                         const FileOptions& options);

} // namespace engine::files
