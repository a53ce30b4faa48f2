#include "dbasefixture.h"
#include "filetesting.h"

#include <gtest/gtest.h>

// dBase tables through SQL statements on a folder: memo values, refused
// values and read-only tables reach the statement, and what a commit writes
// reads back in python3-dbf.

namespace {

const char* makeNotes = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'id N(5,0); name C(8); note M', dbf_type=sys.argv[2], codepage='cp866')
t.open(dbf.READ_WRITE)
t.append((1, 'Анна', 'первая заметка'))
t.append((2, 'Борис', 'вторая'))
t.close()
)";

const char* printTable = R"(
import dbf, sys
t = dbf.Table(sys.argv[1])
t.open()
for r in t:
    if not dbf.is_deleted(r):
        print(' | '.join(str(v).rstrip() for v in r))
t.close()
)";

class DbaseFolder : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override { dbasetest::runPython(makeNotes, {(dir.path() / "notes.dbf").string(), GetParam()}); }
    std::string memoName() const { return std::string(GetParam()) == "db3" ? "notes.dbt" : "notes.fpt"; }
    TempDir dir;
};

TEST_P(DbaseFolder, MemoWritesReadBackInPython)
{
    {
        auto c = connectFolder(dir);
        run(*c, "UPDATE notes SET note = note || ', дополнена' WHERE id = 1");
        run(*c, "DELETE FROM notes WHERE id = 2");
        run(*c, "INSERT INTO notes VALUES (3, 'Вера', 'третья')");
    }
    EXPECT_EQ(dbasetest::runPython(printTable, {(dir.path() / "notes.dbf").string()}),
              "1 | Анна | первая заметка, дополнена\n3 | Вера | третья\n");
}

TEST_P(DbaseFolder, RefusedValueFailsTheStatementAndChangesNothing)
{
    const std::string before = fileBytes(dir.path() / "notes.dbf");
    const std::string memoBefore = fileBytes(dir.path() / memoName());
    auto c = connectFolder(dir);
    const std::string message = dbasetest::errorOf([&] { run(*c, "UPDATE notes SET name = 'Александра' WHERE id = 1"); });
    EXPECT_NE(message.find("cannot write table 'notes.dbf': field 'NAME' (C 8) holds at most 8 characters; "
                           "the value has 10"),
              std::string::npos)
        << message;
    const std::string outside = dbasetest::errorOf([&] { run(*c, "INSERT INTO notes VALUES (4, 'x', '€')"); });
    EXPECT_NE(outside.find("field 'NOTE' (M) cannot hold '€': code page CP866 has no character '€'"),
              std::string::npos)
        << outside;
    run(*c, "BEGIN");
    run(*c, "DELETE FROM notes");
    run(*c, "ROLLBACK");
    EXPECT_EQ(rowsOf(*c, "SELECT count(*) FROM notes"), (Rows{{"2"}}));
    EXPECT_EQ(fileBytes(dir.path() / "notes.dbf"), before);
    EXPECT_EQ(fileBytes(dir.path() / memoName()), memoBefore);
}

INSTANTIATE_TEST_SUITE_P(MemoFiles, DbaseFolder, testing::Values("db3", "vfp"));

TEST(DbaseFolderReadOnly, ProductionIndexRefusesWritesButReads)
{
    TempDir dir;
    dbasetest::TableLayout layout;
    layout.tableFlags = 0x01;
    layout.fields = {{"ID", 'N', 3}};
    layout.records = {"   1"};
    dir.write("indexed.dbf", dbasetest::tableBytes(layout));
    const std::string before = fileBytes(dir.path() / "indexed.dbf");
    auto c = connectFolder(dir);
    EXPECT_EQ(rowsOf(*c, "SELECT id FROM indexed"), (Rows{{"1"}}));
    const std::string message = dbasetest::errorOf([&] { run(*c, "INSERT INTO indexed VALUES (2)"); });
    EXPECT_NE(message.find("table 'indexed.dbf' has a production index ('indexed.mdx') that writing would "
                           "leave stale; the table is read-only"),
              std::string::npos)
        << message;
    EXPECT_EQ(fileBytes(dir.path() / "indexed.dbf"), before);
}

} // namespace

namespace {

const char* makeLimits = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'id N(5,0); limit N(12,2)', dbf_type='db3', codepage='cp866')
t.open(dbf.READ_WRITE)
t.append((1, 13746.59))
t.append((2, 13746.45))
t.append((3, 9999999.99))
t.close()
)";

// Arithmetic on a number field gives more decimals than the field holds:
// the result is rounded to them; one that no longer fits is refused.
TEST(DbaseFolderNumbers, ArithmeticIsRoundedToTheFieldsDecimals)
{
    TempDir dir;
    dbasetest::runPython(makeLimits, {(dir.path() / "kontr.dbf").string()});
    {
        auto c = connectFolder(dir);
        run(*c, "UPDATE kontr SET \"LIMIT\" = \"LIMIT\" * 1.1 WHERE id < 3");
        const std::string message =
            dbasetest::errorOf([&] { run(*c, "UPDATE kontr SET \"LIMIT\" = \"LIMIT\" * 110 WHERE id = 3"); });
        EXPECT_NE(message.find("field 'LIMIT' (N 12,2) holds at most 12 characters; the number 1099999998.90 "
                               "needs 13"),
                  std::string::npos)
            << message;
    }
    EXPECT_EQ(dbasetest::runPython(printTable, {(dir.path() / "kontr.dbf").string()}),
              "1 | 15121.25\n2 | 15121.1\n3 | 9999999.99\n");
}

} // namespace
