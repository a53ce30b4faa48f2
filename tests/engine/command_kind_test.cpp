// The kind of statement and its count as the engine reports them: SQLite's
// kind as its authorizer sees the statement prepared, PostgreSQL's command
// tags.

#include "engine/postgres/pgcommandtag.h"
#include "engine/engine.h"
#include "engine/sqlite/sqlitedriver.h"
#include "sqlitefixture.h"
#include "tempdir.h"

#include <gtest/gtest.h>

namespace {

struct SqliteCase {
    const char* name;
    const char* sql;
    const char* command;
    std::optional<std::int64_t> rows;
};

class SqliteCommand : public testing::TestWithParam<SqliteCase> {};

// Each statement runs once on a folder of its own: an SQLite file with a
// table t of two rows, a view and an index, and a CSV file.
TEST_P(SqliteCommand, IsWhatSqliteSaysOfTheStatement)
{
    TempDir dir;
    makeDatabase(dir / "shop.db", "CREATE TABLE t(x); INSERT INTO t VALUES (1), (2);"
                                  "CREATE VIEW v AS SELECT x FROM t; CREATE INDEX i ON t(x);");
    dir.write("c.csv", "a\n1\n");
    auto connection = engine::connectSqlite(sqliteDefinition(dir.slashed()));
    auto statement = connection->prepare(GetParam().sql);
    statement->execute();
    EXPECT_EQ(statement->outcome().command, GetParam().command);
    EXPECT_EQ(statement->outcome().rows, GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    Statements, SqliteCommand,
    testing::Values(
        SqliteCase{"Update", "update t set x = 1", "UPDATE", 2},
        SqliteCase{"UpdateWithSubselects", "UPDATE t SET x = (SELECT 5) WHERE x IN (SELECT 1)", "UPDATE", 1},
        SqliteCase{"AfterCommentsAndBlanks", " -- note\n/* a\nb */\tDELETE FROM t", "DELETE", 2},
        SqliteCase{"Replace", "REPLACE INTO t VALUES (1)", "INSERT", 1},
        SqliteCase{"InsertOrReplace", "INSERT OR REPLACE INTO t VALUES (1)", "INSERT", 1},
        SqliteCase{"InsertIntoFile", "INSERT INTO c VALUES (2)", "INSERT", 1},
        SqliteCase{"WithBeforeUpdate",
                   "WITH RECURSIVE a(x) AS (SELECT 1), \"b\"(y) AS MATERIALIZED (SELECT ')' FROM a) "
                   "UPDATE t SET x = 2",
                   "UPDATE", 2},
        SqliteCase{"WordsInsideQuotesAndBrackets",
                   "WITH [update](x) AS (SELECT 'delete') INSERT INTO t SELECT x FROM [update]",
                   "INSERT", 1},
        SqliteCase{"Select", "SELECT * FROM t", "SELECT", std::nullopt},
        SqliteCase{"Values", "VALUES (1, 2)", "SELECT", std::nullopt},
        SqliteCase{"ExplainUpdate", "EXPLAIN UPDATE t SET x = 1", "EXPLAIN", std::nullopt},
        SqliteCase{"CreateTempTable", "CREATE TEMP TABLE x(a)", "CREATE TABLE", std::nullopt},
        SqliteCase{"CreateTableAs", "CREATE TABLE main.u AS SELECT * FROM t", "CREATE TABLE", std::nullopt},
        SqliteCase{"CreateTableFile", "CREATE TABLE \"n.csv\" (a INTEGER)", "CREATE TABLE", std::nullopt},
        SqliteCase{"CreateTableFileAs", "CREATE TABLE \"n.csv\" AS SELECT x FROM t", "CREATE TABLE", std::nullopt},
        SqliteCase{"CreateUniqueIndex", "create unique index main.j on t(x)", "CREATE INDEX", std::nullopt},
        SqliteCase{"CreateVirtualTable", "CREATE VIRTUAL TABLE temp.w USING fts5(a)", "CREATE TABLE", std::nullopt},
        SqliteCase{"DropView", "DROP VIEW IF EXISTS v", "DROP VIEW", std::nullopt},
        SqliteCase{"DropIndex", "DROP INDEX i", "DROP INDEX", std::nullopt},
        SqliteCase{"AlterTable", "ALTER TABLE t ADD COLUMN y", "ALTER TABLE", std::nullopt},
        SqliteCase{"Begin", "BEGIN IMMEDIATE", "BEGIN", std::nullopt},
        SqliteCase{"Savepoint", "SAVEPOINT s", "SAVEPOINT", std::nullopt},
        SqliteCase{"Pragma", "PRAGMA user_version = 3", "PRAGMA", std::nullopt},
        SqliteCase{"Vacuum", "VACUUM", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct TagCase {
    const char* name;
    const char* tag;
    const char* command;
    std::optional<std::int64_t> rows;
};

class PostgresTag : public testing::TestWithParam<TagCase> {};

TEST_P(PostgresTag, GivesTheCommandAndItsCount)
{
    const engine::RunOutcome outcome = engine::outcomeOfTag(GetParam().tag);
    EXPECT_EQ(outcome.command, GetParam().command);
    EXPECT_EQ(outcome.rows, GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    Tags, PostgresTag,
    testing::Values(TagCase{"Insert", "INSERT 0 12", "INSERT", 12},
                    TagCase{"Update", "UPDATE 3", "UPDATE", 3},
                    TagCase{"DeleteOfNone", "DELETE 0", "DELETE", 0},
                    TagCase{"Merge", "MERGE 2", "MERGE", 2},
                    TagCase{"CreateTableAs", "SELECT 5", "SELECT", 5},
                    TagCase{"BigCount", "COPY 5000000000", "COPY", 5000000000},
                    TagCase{"CreateTable", "CREATE TABLE", "CREATE TABLE", std::nullopt},
                    TagCase{"Begin", "BEGIN", "BEGIN", std::nullopt},
                    TagCase{"Empty", "", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
