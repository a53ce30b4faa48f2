// A table name that several SQLite files of the folder hold: used without
// its file it fails, for reads and writes alike, naming the files and how to
// qualify it; qualified it works, and nothing is written by the refusals.

#include "engine/sqlite/sqlitedriver.h"

#include "sqlitefixture.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

const std::string bothHold = "table 'stock' is in both 'b.sqlite' and 'Склад.db'; qualify the name "
                             "with its file: b.stock or \"Склад\".stock";

class SharedName : public testing::Test {
protected:
    void SetUp() override
    {
        makeDatabase(dir / "b.sqlite", "CREATE TABLE stock(qty, item); INSERT INTO stock VALUES (5, 'tea');"
                                       "CREATE TABLE own(x); INSERT INTO own VALUES ('b');");
        makeDatabase(dir / "Склад.db", "CREATE TABLE STOCK(qty, place, since);"
                                         "INSERT INTO STOCK VALUES (7, 'hall', 2020);");
        connection = engine::connectSqlite(sqliteDefinition(dir.slashed()));
    }

    // The rows of both files' stock, to see that nothing changed.
    std::string bothStocks()
    {
        return scalar(*connection, "SELECT (SELECT group_concat(qty || item) FROM b.stock) || '|' || "
                                   "(SELECT group_concat(qty || place || since) FROM \"Склад\".stock)");
    }

    TempDir dir;
    std::unique_ptr<engine::Connection> connection;
};

struct StatementCase {
    const char* name;
    const char* sql;
    const char* step; // "cannot prepare the statement" or "cannot run the statement"
};

void PrintTo(const StatementCase& c, std::ostream* out)
{
    *out << c.sql;
}

class SharedNameUnqualified : public SharedName, public testing::WithParamInterface<StatementCase> {};

TEST_P(SharedNameUnqualified, FailsNamingTheFiles)
{
    const StatementCase& c = GetParam();
    const std::string before = bothStocks();
    EXPECT_EQ(engineError([&] { connection->prepare(c.sql)->execute(); }),
              std::string(c.step) + ": " + bothHold);
    EXPECT_EQ(bothStocks(), before);
    EXPECT_EQ(scalar(*connection, "SELECT x FROM own"), "b") << "other names are found as before";
}

constexpr const char* prepare = "cannot prepare the statement";

INSTANTIATE_TEST_SUITE_P(
    Statements, SharedNameUnqualified,
    testing::Values(StatementCase{"Select", "SELECT qty FROM stock", prepare},
                    StatementCase{"SelectNoColumns", "SELECT count(*) FROM stock", prepare},
                    StatementCase{"SelectOtherSpelling", "SELECT * FROM Stock", prepare},
                    StatementCase{"SubSelect", "SELECT qty FROM b.stock WHERE qty IN (SELECT qty FROM stock)",
                                  prepare},
                    StatementCase{"Insert", "INSERT INTO stock VALUES (1, 'jam')", prepare},
                    StatementCase{"InsertOfOneFilesColumns", "INSERT INTO stock(qty, place) VALUES (1, 'x')",
                                  prepare},
                    StatementCase{"InsertOfNoFilesShape", "INSERT INTO stock VALUES (1)", prepare},
                    StatementCase{"Update", "UPDATE stock SET qty = 0", prepare},
                    StatementCase{"Delete", "DELETE FROM stock", prepare},
                    StatementCase{"Drop", "DROP TABLE stock", prepare},
                    StatementCase{"Rename", "ALTER TABLE stock RENAME TO old", "cannot run the statement"}),
    [](const testing::TestParamInfo<StatementCase>& info) { return info.param.name; });

TEST_F(SharedName, QualifiedNamesReachEachFile)
{
    EXPECT_EQ(scalar(*connection, "SELECT qty FROM b.stock"), "5");
    EXPECT_EQ(scalar(*connection, "SELECT place FROM \"Склад\".STOCK"), "hall");
    connection->prepare("INSERT INTO b.stock VALUES (1, 'jam')")->execute();
    connection->prepare("UPDATE \"Склад\".stock SET qty = 8")->execute();
    EXPECT_EQ(bothStocks(), "5tea,1jam|8hall2020");
}

TEST(SharedNames, ThreeFilesAreListed)
{
    TempDir dir;
    for (const char* file : {"a.db", "order.db", "c d.db"})
        makeDatabase(dir / file, "CREATE TABLE t(x); CREATE VIEW \"my view\" AS SELECT 1 AS x;");
    auto c = engine::connectSqlite(sqliteDefinition(dir.slashed()));
    EXPECT_EQ(engineError([&] { c->prepare("SELECT x FROM t"); }),
              "cannot prepare the statement: table 't' is in 'a.db', 'c d.db' and 'order.db'; qualify "
              "the name with its file: a.t, \"c d\".t or \"order\".t");
    EXPECT_EQ(engineError([&] { c->prepare("SELECT x FROM \"my view\""); }),
              "cannot prepare the statement: table 'my view' is in 'a.db', 'c d.db' and 'order.db'; "
              "qualify the name with its file: a.\"my view\", \"c d\".\"my view\" or \"order\".\"my view\"");
}

TEST(SharedNames, SqlitesOwnTablesAreNotShared)
{
    TempDir dir;
    for (const char* file : {"a.db", "b.db"})
        makeDatabase(dir / file, "CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT);"
                                 "INSERT INTO t DEFAULT VALUES;");
    auto c = engine::connectSqlite(sqliteDefinition(dir.slashed()));
    EXPECT_EQ(scalar(*c, "SELECT count(*) FROM a.sqlite_sequence"), "1");
    EXPECT_EQ(scalar(*c, "SELECT count(*) FROM sqlite_temp_master WHERE name LIKE 'sqlite%'"), "0");
}

} // namespace
