/*
 * Gives the SQL type name for a column type; a value that matches no enumerator falls through to
 * an empty name.
 */
#include "engine/files/vtab/sqltype.h"

namespace engine::files {

const char* sqlTypeName(SqlType type)
{
    switch (type) {
    case SqlType::Text:
        return "TEXT";
    case SqlType::Integer:
        return "INTEGER";
    case SqlType::Real:
        return "REAL";
    case SqlType::Blob:
        return "BLOB";
    case SqlType::Numeric:
        return "NUMERIC";
    }
    return "";
}

} // namespace engine::files
