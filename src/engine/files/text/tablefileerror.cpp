#include "engine/files/text/tablefileerror.h"

#include "engine/sql/quotedvalue.h"

namespace engine::files {

std::string cannotReadTable(std::string_view fileName)
{
    return "cannot read table " + quotedValue(fileName) + ": ";
}

std::string cannotWriteTable(std::string_view fileName)
{
    return "cannot write table " + quotedValue(fileName) + ": ";
}

} // namespace engine::files
