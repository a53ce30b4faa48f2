// The kind of statement and its count as the engine reports them: SQLite's
// kind read from the statement's leading words, PostgreSQL's command tags.

#include "engine/postgres/pgcommandtag.h"
#include "engine/sqlite/sqlitecommand.h"

#include <gtest/gtest.h>

namespace {

struct SqliteCase {
    const char* name;
    const char* sql;
    const char* command;
};

class SqliteCommand : public testing::TestWithParam<SqliteCase> {};

TEST_P(SqliteCommand, IsReadFromTheLeadingWords)
{
    EXPECT_EQ(engine::sqliteCommand(GetParam().sql), GetParam().command);
}

INSTANTIATE_TEST_SUITE_P(
    Statements, SqliteCommand,
    testing::Values(
        SqliteCase{"Update", "update t set x = 1", "UPDATE"},
        SqliteCase{"AfterCommentsAndBlanks", " -- note\n/* a\nb */\tDELETE FROM t", "DELETE"},
        SqliteCase{"Replace", "REPLACE INTO t VALUES (1)", "INSERT"},
        SqliteCase{"InsertOrReplace", "INSERT OR REPLACE INTO t VALUES (1)", "INSERT"},
        SqliteCase{"WithBeforeUpdate",
                   "WITH RECURSIVE a(x) AS (SELECT 1), \"b\"(y) AS MATERIALIZED (SELECT ')' FROM a) "
                   "UPDATE t SET x = 2",
                   "UPDATE"},
        SqliteCase{"WithBeforeSelect", "WITH a AS (DELETE FROM t) SELECT 1", "SELECT"},
        SqliteCase{"WordsInsideQuotesAndBrackets", "WITH [update](x) AS (SELECT 'delete') INSERT INTO t SELECT x FROM [update]",
                   "INSERT"},
        SqliteCase{"CreateTempTable", "CREATE TEMP TABLE x(a)", "CREATE TABLE"},
        SqliteCase{"CreateUniqueIndex", "create unique index i on t(x)", "CREATE INDEX"},
        SqliteCase{"CreateVirtualTable", "CREATE VIRTUAL TABLE v USING fts5(a)", "CREATE TABLE"},
        SqliteCase{"DropView", "DROP VIEW IF EXISTS v", "DROP VIEW"},
        SqliteCase{"AlterTable", "ALTER TABLE t ADD COLUMN y", "ALTER TABLE"},
        SqliteCase{"Begin", "BEGIN IMMEDIATE", "BEGIN"},
        SqliteCase{"Pragma", "PRAGMA user_version = 3", "PRAGMA"},
        SqliteCase{"NoWord", "-- nothing\n;", ""},
        SqliteCase{"UnclosedComment", "/* UPDATE", ""}),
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
