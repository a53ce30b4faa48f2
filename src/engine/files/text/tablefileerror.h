#pragma once

#include <string>
#include <string_view>

namespace engine::files {

// The start of every message about a table file: "cannot read table 'name': "
// and "cannot write table 'name': ", the name cut as quotedValue cuts a value.
std::string cannotReadTable(std::string_view fileName);
std::string cannotWriteTable(std::string_view fileName);

} // namespace engine::files
