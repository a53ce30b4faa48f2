#include "dbasefixture.h"
#include "filetesting.h"

#include <gtest/gtest.h>

namespace {

// orders.dbf in CP866 (language driver 0x26): customer N(5), total N(8,2), note C(10).
std::string ordersTable(const std::vector<std::string>& records)
{
    dbasetest::TableLayout layout;
    layout.languageDriver = 0x26;
    layout.fields = {{"CUSTOMER", 'N', 5, 0}, {"TOTAL", 'N', 8, 2}, {"NOTE", 'C', 10, 0}};
    layout.records = records;
    return dbasetest::tableBytes(layout);
}

// One record: the deletion flag, then each field padded to its width.
std::string order(int customer, const std::string& total, const std::string& cp866Note,
                  bool deleted = false)
{
    std::string c = std::to_string(customer);
    std::string record(1, deleted ? '*' : ' ');
    record += std::string(5 - c.size(), ' ') + c;
    record += std::string(8 - total.size(), ' ') + total;
    record += cp866Note + std::string(10 - cp866Note.size(), ' ');
    return record;
}

class FolderJoin : public testing::Test {
protected:
    void SetUp() override
    {
        dir.write("customers.csv", "id,name\n1,Анна\n2,Борис\n");
        dir.write("orders.dbf", ordersTable({order(2, "10.50", "\xa1\xeb\xe1\xe2\xe0\xae"), // "быстро"
                                             order(1, "3.00", "no"),
                                             order(2, "99.00", "gone", true)}));
        makeDatabase(dir.path() / "shop.db",
                     "CREATE TABLE regions(customer INTEGER, region TEXT);"
                     "INSERT INTO regions VALUES (1, 'North'), (2, 'South');");
    }
    TempDir dir;
};

TEST_F(FolderJoin, JoinsCsvDbaseAndSqliteTablesInOneStatement)
{
    auto c = connectFolder(dir);
    EXPECT_EQ(rowsOf(*c, "SELECT c.name, o.total, o.note, r.region FROM customers c "
                         "JOIN orders o ON o.customer = c.id "
                         "JOIN regions r ON r.customer = o.customer ORDER BY o.total"),
              (Rows{{"Анна", "3.000000", "no", "North"}, {"Борис", "10.500000", "быстро", "South"}}));
}

TEST_F(FolderJoin, DbaseWriteReachesTheFileAtCommit)
{
    {
        auto c = connectFolder(dir);
        run(*c, "BEGIN");
        run(*c, "UPDATE orders SET note = 'медленно' WHERE customer = 1");
        run(*c, "INSERT INTO orders VALUES (1, 7.25, 'new')");
        run(*c, "COMMIT");
    }
    auto c = connectFolder(dir);
    EXPECT_EQ(rowsOf(*c, "SELECT customer, total, note FROM \"orders.dbf\" ORDER BY total"),
              (Rows{{"1", "3.000000", "медленно"}, {"1", "7.250000", "new"},
                    {"2", "10.500000", "быстро"}}));
}

} // namespace

namespace {

TEST(FolderTableColumns, TableWhoseColumnsSqliteRefusesFailsOnlyWhenUsed)
{
    TempDir dir;
    dbasetest::TableLayout layout;
    layout.fields = {{"A", 'C', 3, 0}, {"A", 'C', 3, 0}};
    layout.records = {" abcdef"};
    dir.write("twice.dbf", dbasetest::tableBytes(layout));
    dir.write("good.csv", "a\n1\n");
    auto c = connectFolder(dir);
    EXPECT_EQ(rowsOf(*c, "SELECT a FROM good"), (Rows{{"1"}}));
    EXPECT_EQ(engineError([&] { rowsOf(*c, "SELECT * FROM twice"); }),
              "cannot prepare the statement: cannot read table 'twice.dbf': its columns are no "
              "SQL table's: duplicate column name: A");
}

} // namespace
