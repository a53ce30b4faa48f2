// A double-quoted name is a name, in SQLite tables and table files alike,
// while files whose own schema relies on SQLite's old reading of an unknown
// one as a text keep working.
#include "filetesting.h"

#include <gtest/gtest.h>

namespace {

TEST(QuotedNames, AnUnknownQuotedNameIsNoColumn)
{
    TempDir dir;
    makeDatabase(dir / "a.db", "CREATE TABLE airports(state TEXT); INSERT INTO airports VALUES ('CA');");
    dir.write("countries.csv", "Country Name,\"2013\"\nPeru,5\n");
    const auto c = connectFolder(dir);
    EXPECT_EQ(rowsOf(*c, "SELECT count(*) FROM airports WHERE \"state\" = 'CA'"), Rows{{"1"}});
    EXPECT_EQ(rowsOf(*c, "SELECT \"Country Name\", \"2013\" FROM countries"), (Rows{{"Peru", "5"}}));
    for (const char* sql : {"SELECT count(*) FROM airports WHERE \"stat\" = 'CA'",
                            "SELECT \"Country\" FROM countries"}) {
        const std::string message = engineError([&] { rowsOf(*c, sql); });
        EXPECT_NE(message.find("no such column: "), std::string::npos) << sql << ": " << message;
        EXPECT_NE(message.find("a text is written in single quotes"), std::string::npos) << message;
    }
    const std::string made = engineError([&] { run(*c, "CREATE TABLE t(b CHECK (b <> \"bad\"))"); });
    EXPECT_NE(made.find("no such column: bad"), std::string::npos) << made;
}

struct LenientCase {
    const char* name;
    const char* schema; // made by another program, where "..." may be a text
    const char* statement;
    const char* check;
    Rows expected;
};

std::ostream& operator<<(std::ostream& out, const LenientCase& c)
{
    return out << c.name;
}

class LenientSchema : public testing::TestWithParam<LenientCase> {};

TEST_P(LenientSchema, StillWorks)
{
    const LenientCase& c = GetParam();
    TempDir dir;
    makeDatabase(dir / "old.db", c.schema);
    const auto connection = connectFolder(dir);
    if (*c.statement)
        run(*connection, c.statement);
    EXPECT_EQ(rowsOf(*connection, c.check), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LenientSchema,
    testing::Values(
        LenientCase{"ViewWithQuotedText",
                    "CREATE TABLE t(a); INSERT INTO t VALUES (1);"
                    "CREATE VIEW v AS SELECT \"n/a\" AS note, a FROM t;",
                    "", "SELECT note, a FROM v", {{"n/a", "1"}}},
        LenientCase{"TriggerWithQuotedText",
                    "CREATE TABLE t(a, b);"
                    "CREATE TRIGGER tr AFTER INSERT ON t BEGIN "
                    "UPDATE t SET b = \"new\" WHERE b IS NULL; END;",
                    "INSERT INTO t(a) VALUES (1)", "SELECT a, b FROM t", {{"1", "new"}}},
        LenientCase{"DefaultAndCheckWithQuotedTexts",
                    "CREATE TABLE t(a DEFAULT \"none\", b CHECK (b <> \"bad\"));",
                    "INSERT INTO t(b) VALUES ('good')", "SELECT a, b FROM t", {{"none", "good"}}},
        LenientCase{"PartialIndexWithQuotedText",
                    "CREATE TABLE t(a, b); CREATE INDEX i ON t(a) WHERE b <> \"x\";",
                    "INSERT INTO t VALUES (1, 'y')", "SELECT a, b FROM t", {{"1", "y"}}}));

// A file that only quotes its names keeps the strict reading.
TEST(QuotedNames, QuotedIdentifiersAloneKeepTheStrictReading)
{
    TempDir dir;
    makeDatabase(dir / "a.db", "CREATE TABLE \"t\"(\"a\" TEXT); CREATE VIEW \"v\" AS SELECT \"a\" FROM \"t\";"
                               "CREATE TRIGGER \"tr\" AFTER INSERT ON \"t\" BEGIN SELECT \"a\" FROM \"t\"; END;");
    const auto c = connectFolder(dir);
    run(*c, "INSERT INTO t VALUES ('x')");
    EXPECT_EQ(rowsOf(*c, "SELECT a FROM v"), Rows{{"x"}});
    EXPECT_NE(engineError([&] { rowsOf(*c, "SELECT \"b\" FROM t"); }).find("no such column: b"),
              std::string::npos);
}

} // namespace
