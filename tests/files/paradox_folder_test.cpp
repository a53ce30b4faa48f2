#include "dbasefixture.h"
#include "filetesting.h"
#include "paradoxtesting.h"

#include <gtest/gtest.h>

using namespace pxfixture;

namespace {

const std::string readOnly =
    "cannot run the statement: table 'orders.db' is a Paradox table; Paradox tables are read-only";

std::string errorOf(engine::Connection& c, const std::string& sql)
{
    return dbasetest::errorOf([&] { rowsOf(c, sql); });
}

// orders.db: a Paradox table of customer, total and a cp866 note, with a
// memo; shop.db: an SQLite database.
class ParadoxFolder : public testing::Test {
protected:
    void SetUp() override
    {
        writeTable(dir.path() / "orders.db",
                   {{"customer", pxfLong, 4}, {"total", pxfCurrency, 8}, {"note", pxfAlpha, 12},
                    {"memo", pxfMemoBLOb, 12}},
                   {{2L, 10.5, std::string("\xa1\xeb\xe1\xe2\xe0\xae"), repeated(zapiska, 2)}, // быстро
                    {1L, 3.0, std::string("no"), Blank{}}});
        makeDatabase(dir.path() / "shop.db",
                     "CREATE TABLE regions(customer INTEGER, region TEXT);"
                     "INSERT INTO regions VALUES (1, 'North'), (2, 'South');");
    }
    TempDir dir;
};

TEST_F(ParadoxFolder, TheParadoxTableIsATableBesideTheSqliteDatabase)
{
    auto c = connectFolder(dir);
    const Rows expected{{"1", "3.000000", "no", "NULL"},
                        {"2", "10.500000", "быстро", repeated("Записка ", 2)}};
    EXPECT_EQ(rowsOf(*c, "SELECT * FROM orders ORDER BY customer"), expected);
    EXPECT_EQ(rowsOf(*c, "SELECT * FROM \"orders.db\" ORDER BY customer"), expected);
    EXPECT_EQ(rowsOf(*c, "SELECT region FROM regions ORDER BY customer"), (Rows{{"North"}, {"South"}}));
    EXPECT_EQ(rowsOf(*c, "SELECT typeof(customer), typeof(total), typeof(note) FROM orders LIMIT 1"),
              (Rows{{"integer", "real", "text"}}));
}

TEST_F(ParadoxFolder, JoinsWithACsvFileAndAnSqliteTable)
{
    dir.write("customers.csv", "id,name\n1,Анна\n2,Борис\n");
    auto c = connectFolder(dir);
    EXPECT_EQ(rowsOf(*c, "SELECT c.name, o.total, o.note, r.region FROM customers c "
                         "JOIN orders o ON o.customer = c.id "
                         "JOIN regions r ON r.customer = o.customer ORDER BY o.total"),
              (Rows{{"Анна", "3.000000", "no", "North"}, {"Борис", "10.500000", "быстро", "South"}}));
}

TEST_F(ParadoxFolder, CopiesIntoAnSqliteTable)
{
    {
        auto c = connectFolder(dir);
        run(*c, "CREATE TABLE main.copied AS SELECT customer, note, memo FROM orders");
    }
    auto c = connectFolder(dir);
    EXPECT_EQ(rowsOf(*c, "SELECT * FROM copied ORDER BY customer"),
              (Rows{{"1", "no", "NULL"}, {"2", "быстро", repeated("Записка ", 2)}}));
}

struct WriteCase {
    const char* label;
    std::vector<std::string> statements; // the last one is refused
};

std::ostream& operator<<(std::ostream& out, const WriteCase& c)
{
    return out << c.label;
}

class ParadoxFolderWrite : public ParadoxFolder, public testing::WithParamInterface<WriteCase> {};

TEST_P(ParadoxFolderWrite, IsRefusedAndLeavesTheFilesAsTheyWere)
{
    const std::string table = fileBytes(dir.path() / "orders.db");
    const std::string memo = fileBytes(dir.path() / "orders.mb");
    {
        auto c = connectFolder(dir);
        const auto& statements = GetParam().statements;
        for (std::size_t i = 0; i + 1 < statements.size(); ++i)
            run(*c, statements[i]);
        EXPECT_EQ(errorOf(*c, statements.back()), readOnly);
        EXPECT_EQ(rowsOf(*c, "SELECT count(*) FROM orders"), (Rows{{"2"}}));
    }
    EXPECT_EQ(fileBytes(dir.path() / "orders.db"), table);
    EXPECT_EQ(fileBytes(dir.path() / "orders.mb"), memo);
}

INSTANTIATE_TEST_SUITE_P(
    Statements, ParadoxFolderWrite,
    testing::Values(WriteCase{"Insert", {"INSERT INTO orders VALUES (3, 1.0, 'x', NULL)"}},
                    WriteCase{"Update", {"UPDATE orders SET note = 'y' WHERE customer = 1"}},
                    WriteCase{"Delete", {"DELETE FROM orders"}},
                    WriteCase{"InsertByFileName", {"INSERT INTO \"orders.db\"(customer) VALUES (4)"}},
                    WriteCase{"UpdateInATransaction",
                              {"BEGIN", "UPDATE regions SET region = 'East'",
                               "UPDATE orders SET total = 0"}},
                    WriteCase{"InsertFromSelect",
                              {"INSERT INTO orders SELECT customer, 0, region, NULL FROM regions"}}),
    [](const testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.label); });

TEST_F(ParadoxFolder, AStemClashWithADbaseTableNamesBothFiles)
{
    dbasetest::TableLayout layout;
    layout.fields = {{"NUM", 'N', 5, 0}};
    layout.records = {"     7"};
    dir.write("orders.dbf", dbasetest::tableBytes(layout));
    auto c = connectFolder(dir);
    EXPECT_EQ(errorOf(*c, "SELECT * FROM orders"),
              "cannot prepare the statement: table 'orders' is in both 'orders.db' and 'orders.dbf'; "
              "write the name with its file: \"orders.db\" or \"orders.dbf\"");
    EXPECT_EQ(rowsOf(*c, "SELECT customer FROM \"orders.db\" ORDER BY customer"), (Rows{{"1"}, {"2"}}));
    EXPECT_EQ(rowsOf(*c, "SELECT num FROM \"orders.dbf\""), (Rows{{"7"}}));
}

TEST_F(ParadoxFolder, AStemSharedWithAnSqliteTableNamesBoth)
{
    makeDatabase(dir.path() / "shop.db", "CREATE TABLE orders(id INTEGER); INSERT INTO orders VALUES (42);");
    auto c = connectFolder(dir);
    EXPECT_EQ(errorOf(*c, "SELECT id FROM orders"),
              "cannot prepare the statement: table 'orders' is in both 'shop.db' and 'orders.db'; "
              "write the name with its file: main.orders or \"orders.db\"");
    EXPECT_EQ(rowsOf(*c, "SELECT id FROM main.orders"), (Rows{{"42"}}));
    EXPECT_EQ(rowsOf(*c, "SELECT count(*) FROM \"orders.db\""), (Rows{{"2"}}));
}

TEST_F(ParadoxFolder, AnEncryptedOrDamagedTableFailsOnlyTheStatementThatReadsIt)
{
    std::string encrypted = fileBytes(dir.path() / "orders.db");
    encrypted.replace(0x5C, 4, "\x01\x02\x03\x04", 4);
    dir.write("locked.db", encrypted);
    std::string damaged = fileBytes(dir.path() / "orders.db");
    damaged.resize(damaged.size() - 100);
    dir.write("short.db", damaged);
    dir.write("neither.db", std::string(600, 'z'));
    auto c = connectFolder(dir);
    EXPECT_EQ(errorOf(*c, "SELECT * FROM locked"),
              "cannot prepare the statement: table 'locked.db' is encrypted; encrypted Paradox "
              "tables are not supported");
    EXPECT_EQ(errorOf(*c, "SELECT * FROM short"),
              "cannot prepare the statement: cannot read table 'short.db': the file has "
                  + std::to_string(damaged.size()) + " bytes, its header says "
                  + std::to_string(damaged.size() + 100));
    EXPECT_EQ(rowsOf(*c, "SELECT count(*) FROM orders"), (Rows{{"2"}}));
    EXPECT_EQ(rowsOf(*c, "SELECT count(*) FROM regions"), (Rows{{"2"}}));
}

} // namespace
