// A table name that several SQLite files of the folder hold: used without
// its file it fails, for reads and writes alike, naming the files and how to
// qualify it; qualified it works, and nothing is written by the refusals.

#include "engine/foldertablelist.h"
#include "engine/sqlite/sqlitedriver.h"

#include "sqlitefixture.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <fstream>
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
                    StatementCase{"Rename", "ALTER TABLE stock RENAME TO old", "cannot run the statement"},
                    StatementCase{"TableInfo", "PRAGMA table_info(stock)", prepare},
                    StatementCase{"IndexList", "PRAGMA index_list(\"STOCK\")", prepare},
                    // The step prepares PRAGMA table_info(stock), which is refused.
                    StatementCase{"TableInfoFunction", "SELECT name FROM pragma_table_info('stock')", prepare}),
    [](const testing::TestParamInfo<StatementCase>& info) { return info.param.name; });

TEST_F(SharedName, QualifiedNamesReachEachFile)
{
    EXPECT_EQ(scalar(*connection, "SELECT qty FROM b.stock"), "5");
    EXPECT_EQ(scalar(*connection, "SELECT place FROM \"Склад\".STOCK"), "hall");
    connection->prepare("INSERT INTO b.stock VALUES (1, 'jam')")->execute();
    connection->prepare("UPDATE \"Склад\".stock SET qty = 8")->execute();
    EXPECT_EQ(bothStocks(), "5tea,1jam|8hall2020");
}

TEST_F(SharedName, QualifiedPragmaReadsItsFile)
{
    auto cursor = connection->prepare("PRAGMA \"Склад\".table_info(stock)")->open();
    engine::RowBatch batch(static_cast<int>(cursor->columns().size()));
    cursor->fetch(batch, 10);
    EXPECT_EQ(batch.rowCount(), 3);
}

// A name that a second file gets after connect is caught as well, however
// it came to be held twice; the first of these fails by its message.
struct LaterCase {
    const char* name;
    const char* sql;
    const char* message;
};

void PrintTo(const LaterCase& c, std::ostream* out)
{
    *out << c.sql;
}

class SharedNameLater : public SharedName, public testing::WithParamInterface<LaterCase> {};

TEST_P(SharedNameLater, FailsAfterTheStatementThatMadeIt)
{
    const LaterCase& c = GetParam();
    ASSERT_EQ(scalar(*connection, "SELECT x FROM own"), "b");
    connection->prepare(c.sql)->execute();
    EXPECT_EQ(engineError([&] { connection->prepare("SELECT * FROM own"); }),
              std::string("cannot prepare the statement: ") + c.message);
    EXPECT_EQ(engineError([&] { connection->prepare("INSERT INTO own VALUES (1)"); }),
              std::string("cannot prepare the statement: ") + c.message);
    EXPECT_EQ(engineError([&] { connection->prepare("PRAGMA table_info(own)"); }),
              std::string("cannot prepare the statement: ") + c.message);
    EXPECT_EQ(scalar(*connection, "SELECT x FROM b.own"), "b");
}

constexpr const char* ownInBoth = "table 'own' is in both 'b.sqlite' and 'Склад.db'; qualify the name "
                                  "with its file: b.own or \"Склад\".own";

INSTANTIATE_TEST_SUITE_P(
    Statements, SharedNameLater,
    testing::Values(LaterCase{"CreateTable", "CREATE TABLE \"Склад\".own(y)", ownInBoth},
                    LaterCase{"CreateTableAs", "CREATE TABLE \"Склад\".OWN AS SELECT 1 AS y", ownInBoth},
                    LaterCase{"CreateView", "CREATE VIEW \"Склад\".own AS SELECT 1 AS y", ownInBoth},
                    LaterCase{"Rename", "ALTER TABLE \"Склад\".stock RENAME TO own", ownInBoth}),
    [](const testing::TestParamInfo<LaterCase>& info) { return info.param.name; });

TEST_F(SharedName, NameMadeInATransactionThatRollsBackIsFreeAgain)
{
    connection->prepare("BEGIN")->execute();
    connection->prepare("CREATE TABLE \"Склад\".own(y)")->execute();
    EXPECT_NE(engineError([&] { connection->prepare("SELECT * FROM own"); }), "");
    connection->prepare("ROLLBACK")->execute();
    EXPECT_EQ(scalar(*connection, "SELECT x FROM own"), "b");
    connection->prepare("CREATE TABLE \"Склад\".own(y)")->execute();
    EXPECT_EQ(engineError([&] { connection->prepare("SELECT * FROM own"); }),
              std::string("cannot prepare the statement: ") + ownInBoth);
}

TEST_F(SharedName, FolderTableListQualifiesTheName)
{
    makeDatabase(dir / "b.sqlite", "CREATE VIEW Plain AS SELECT 1;");
    std::ofstream(dir / "stock.csv") << "a\n1\n";
    std::vector<std::string> names;
    auto connection = engine::connectSqlite(sqliteDefinition(dir.slashed()));
    for (const engine::ListedTable& t : connection->tables())
        names.push_back(engine::shownName(t) + " " + t.file);
    EXPECT_EQ(names, (std::vector<std::string>{"Plain b.sqlite", "\"Склад\".STOCK Склад.db", "own b.sqlite",
                                               "b.stock b.sqlite", "\"stock.csv\" stock.csv"}));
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
