#pragma once

#include "engine/files/vtab/tablefile.h"

#include <filesystem>
#include <memory>

namespace engine::files {

// A dBase III, IV, 5, FoxPro or Visual FoxPro table (.dbf) with its memo
// file (.dbt or .fpt beside it). Opening reads nothing.
std::unique_ptr<TableFile> openDbaseTable(const std::filesystem::path& path,
                                          const FileOptions& options);

} // namespace engine::files
