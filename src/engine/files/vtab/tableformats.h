#pragma once

#include "engine/files/vtab/tablefile.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace engine::files {

// The extension of a file's name (without its folder) in lower case, as
// std::filesystem::path::extension() finds it: from the last dot, unless
// that starts the name; empty when there is none.
std::string lowerExtension(std::string_view fileName);

// Whether a file of this name (without its folder) is a table file whatever
// its content: .csv, .tsv, .tab or .dbf, in any case.
bool hasTableFileExtension(std::string_view fileName);

// Whether openTableFile() gives a table for a file of this name (without
// its folder).
bool isTableFileName(std::string_view fileName);

// The table file at path in the format its name says, or null when no
// format reads files of that name. A database-named file that is not an
// SQLite database is a Paradox table when its header says so; another
// SQLite database (".db" and the like) comes here too. Reads nothing.
std::unique_ptr<TableFile> openTableFile(const std::filesystem::path& path,
                                         const FileOptions& options);

} // namespace engine::files
