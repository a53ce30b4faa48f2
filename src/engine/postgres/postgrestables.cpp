#include "engine/postgres/postgrestables.h"

#include "engine/connection.h"
#include "engine/cursor.h"
#include "engine/rowbatch.h"
#include "engine/sql/sqlidentifier.h"

#include <string>

namespace engine {

namespace {

constexpr const char* tablesQuery =
    "SELECT n.nspname, c.relname, c.relkind IN ('v', 'm') FROM pg_catalog.pg_class c "
    "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
    "WHERE c.relkind IN ('r', 'p', 'f', 'v', 'm') "
    "AND n.nspname NOT IN ('pg_catalog', 'information_schema') "
    "AND n.nspname !~ '^pg_(toast|temp_|toast_temp_)' "
    "ORDER BY n.nspname, c.relname";

// An identifier as a statement writes it: bare when PostgreSQL reads it back
// as the same name, else quoted.
std::string written(const std::string& name)
{
    bool bare = !name.empty() && !(name[0] >= '0' && name[0] <= '9') && name[0] != '$';
    for (const char c : name)
        bare = bare && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$');
    return bare ? name : quotedIdentifier(name);
}

std::string text(const Value& value)
{
    return std::string(value.bytes);
}

} // namespace

std::vector<ListedTable> listPostgresTables(Connection& connection)
{
    const std::unique_ptr<Statement> statement = connection.prepare(tablesQuery);
    const std::unique_ptr<Cursor> cursor = statement->open();
    std::vector<ListedTable> tables;
    RowBatch batch(3);
    for (bool more = true; more;) {
        batch.clear();
        more = cursor->fetch(batch, 1000);
        for (std::size_t row = 0; row < batch.rowCount(); ++row) {
            const std::string schema = text(batch.value(row, 0));
            const std::string name = text(batch.value(row, 1));
            const Value view = batch.value(row, 2);
            const bool isView = view.type == ValueType::Integer ? view.integer != 0 : text(view) == "t";
            tables.push_back({isView ? TableKind::PostgresView : TableKind::PostgresTable, schema,
                              {schema == "public" ? written(name) : written(schema) + "." + written(name)},
                              {}, {}});
        }
    }
    cursor->close();
    return tables;
}

} // namespace engine
