// The tables and views a PostgreSQL database lists: every schema but the
// system's, named as a statement writes them.

#include "pgtestdefinition.h"

#include "engine/postgres/postgrestables.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> described(const std::vector<engine::ListedTable>& tables)
{
    std::vector<std::string> lines;
    for (const engine::ListedTable& t : tables)
        lines.push_back(engine::shownName(t) + (t.kind == engine::TableKind::PostgresView ? " view " : " table ") + t.file);
    return lines;
}

TEST(PostgresTables, EverySchemaButTheSystemsNamedAsAStatementWritesThem)
{
    PgServer& server = PgServerEnvironment::server();
    server.exec("DROP SCHEMA IF EXISTS sales, \"Архив\" CASCADE; DROP TABLE IF EXISTS orders, \"Big Orders\" CASCADE;"
                "CREATE TABLE orders(id integer); CREATE TABLE \"Big Orders\"(id integer);"
                "CREATE VIEW open_orders AS SELECT id FROM orders;"
                "CREATE SCHEMA sales; CREATE TABLE sales.items(id integer) PARTITION BY RANGE (id);"
                "CREATE MATERIALIZED VIEW sales.totals AS SELECT 1 AS n;"
                "CREATE SCHEMA \"Архив\"; CREATE TABLE \"Архив\".orders(id integer);"
                "CREATE SEQUENCE sales.numbers; CREATE INDEX ON orders(id);"
                "CREATE TEMP TABLE scratch(x integer);");
    const auto connection = connectToTestServer();
    EXPECT_EQ(described(engine::listPostgresTables(*connection)),
              (std::vector<std::string>{"\"Big Orders\" table public", "open_orders view public", "orders table public",
                                        "sales.items table sales", "sales.totals view sales",
                                        "\"Архив\".orders table Архив"}));
}

} // namespace
