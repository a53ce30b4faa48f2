#include "engine/catalog.h"

#include "engine/cursor.h"
#include "engine/error.h"
#include "engine/sql/sqlidentifier.h"

#include <sqlite3.h>

#include <map>

namespace engine {

namespace {

// The rows of a query whose values are texts (NULL as an empty one).
std::vector<std::vector<std::string>> textRows(Connection& connection, const std::string& sql)
{
    const std::unique_ptr<Statement> statement = connection.prepare(sql);
    const std::unique_ptr<Cursor> cursor = statement->open();
    const int columns = int(cursor->columns().size());
    std::vector<std::vector<std::string>> rows;
    RowBatch batch(columns);
    bool more = true;
    while (more) {
        batch.clear();
        more = cursor->fetch(batch, 1000);
        for (std::size_t r = 0; r < batch.rowCount(); ++r) {
            std::vector<std::string>& row = rows.emplace_back();
            for (int c = 0; c < columns; ++c)
                row.emplace_back(batch.value(r, c).bytes);
        }
    }
    return rows;
}

} // namespace

std::vector<std::string> sqliteKeywords()
{
    std::vector<std::string> keywords;
    for (int i = 0; i < sqlite3_keyword_count(); ++i) {
        const char* name = nullptr;
        int length = 0;
        if (sqlite3_keyword_name(i, &name, &length) == SQLITE_OK)
            keywords.emplace_back(name, std::size_t(length));
    }
    return keywords;
}

std::vector<std::string> sqliteColumns(Connection& connection, const std::string& table)
{
    std::vector<std::string> columns;
    try {
        // The table as a name, not a string: a folder makes a table file's table when a statement names it.
        for (const auto& row : textRows(connection, "PRAGMA table_info(" + quotedIdentifier(table) + ")"))
            columns.push_back(row.at(1));
    } catch (const Error&) {
        // An unreadable table file, or a name that two files share: no columns to offer.
    }
    return columns;
}

Catalog postgresCatalog(Connection& connection)
{
    Catalog catalog;
    const char* system = "n.nspname NOT IN ('pg_catalog', 'information_schema') AND n.nspname NOT LIKE 'pg\\_%'";
    for (const auto& row : textRows(connection, std::string("SELECT n.nspname FROM pg_namespace n WHERE ")
                                                    + system + " ORDER BY 1"))
        catalog.schemas.push_back(row.at(0));
    std::map<std::pair<std::string, std::string>, std::size_t> tables;
    for (const auto& row : textRows(connection,
             std::string("SELECT n.nspname, c.relname, coalesce(a.attname, '') FROM pg_class c"
                         " JOIN pg_namespace n ON n.oid = c.relnamespace"
                         " LEFT JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped"
                         " WHERE c.relkind IN ('r', 'v', 'm', 'f', 'p') AND ")
                 + system + " ORDER BY n.nspname, c.relname, a.attnum")) {
        const auto key = std::pair(row.at(0), row.at(1));
        auto [at, added] = tables.try_emplace(key, catalog.tables.size());
        if (added)
            catalog.tables.push_back({row.at(0), row.at(1), {}});
        if (!row.at(2).empty())
            catalog.tables[at->second].columns.push_back(row.at(2));
    }
    for (const auto& row : textRows(connection, "SELECT upper(word), catcode FROM pg_get_keywords() ORDER BY 1")) {
        catalog.keywords.push_back(row.at(0));
        if (row.at(1) == "R" || row.at(1) == "T")
            catalog.reserved.push_back(row.at(0));
    }
    return catalog;
}

} // namespace engine
