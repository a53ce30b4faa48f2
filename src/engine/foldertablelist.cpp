#include "engine/foldertablelist.h"

#include "engine/sql/quotedvalue.h"
#include "engine/sql/sqlidentifier.h"

#include <sqlite3.h>

namespace engine {

std::string writtenName(const std::string& name)
{
    bool plain = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
    for (char c : name)
        plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
    if (plain && !sqlite3_keyword_check(name.c_str(), static_cast<int>(name.size())))
        return name;
    return quotedIdentifier(name);
}

std::string qualifiedTableName(const std::string& schema, const std::string& name)
{
    return writtenName(schema) + "." + writtenName(name);
}

std::string listedNames(const std::vector<std::string>& items, const char* last)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? last : ", ") + items[i];
    return text;
}

std::string sharedNameMessage(const std::string& name, const std::vector<std::string>& where,
                              const std::vector<std::string>& written, const std::string& advice)
{
    return "table " + quotedValue(name) + " is in " + (where.size() == 2 ? "both " : "")
        + listedNames(where, " and ") + "; " + advice + ": " + listedNames(written, " or ");
}

std::string shownName(const ListedTable& table)
{
    if (table.names.empty())
        return quotedIdentifier(table.file);
    return table.names.back();
}

} // namespace engine
