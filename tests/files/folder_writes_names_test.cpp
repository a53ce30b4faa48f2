// What file names and links a write meets: names up to the file system's
// limit are created and written; a file with other names (hard links) is
// not split from them; a file made and rolled back goes again.

#include "filetesting.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class LongName : public testing::TestWithParam<std::size_t> {};

// The hidden new version has a short name of its own, so the longest names
// the file system takes can be made and updated.
TEST_P(LongName, IsCreatedAndUpdated)
{
    const std::size_t length = GetParam();
    const std::string name = std::string(length - 4, 'n') + ".csv";
    const std::string quoted = "\"" + name + "\"";
    TempDir dir;
    run(*connectFolder(dir), "CREATE TABLE " + quoted + " (a INTEGER)");
    {
        auto connection = connectFolder(dir);
        run(*connection, "INSERT INTO " + quoted + " VALUES (1)");
        run(*connection, "UPDATE " + quoted + " SET a = 2");
    }
    EXPECT_EQ(fileBytes(dir / name), "a\n2\n");
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{name});
}

INSTANTIATE_TEST_SUITE_P(Bytes, LongName, testing::Values(235, 250, 255),
                         [](const auto& info) { return std::to_string(info.param); });

TEST(HardLinkedTable, IsReadButNotWritten)
{
    TempDir dir;
    const auto file = dir.write("t.csv", "a\n1\n");
    ASSERT_EQ(link(file.c_str(), (dir / "other.txt").c_str()), 0);
    auto connection = connectFolder(dir);
    EXPECT_EQ(rowsOf(*connection, "SELECT a FROM t"), (Rows{{"1"}}));
    EXPECT_EQ(engineError([&] { run(*connection, "UPDATE t SET a = '2'"); }),
              "cannot run the statement: cannot write table 't.csv': 't.csv' has 1 other name "
              "(hard links); Tarnwick writes a new version and renames it into place, which would "
              "part it from them, so the table is read-only");
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 2u);
    EXPECT_EQ(fileBytes(dir / "other.txt"), "a\n1\n");
}

// A link made after the table was read is found when the commit locks it.
TEST(HardLinkedTable, MadeDuringTheTransactionFailsTheCommit)
{
    TempDir dir;
    const auto file = dir.write("t.csv", "a\n1\n");
    auto connection = connectFolder(dir);
    run(*connection, "BEGIN");
    run(*connection, "UPDATE t SET a = '2'");
    ASSERT_EQ(link(file.c_str(), (dir / "other.txt").c_str()), 0);
    const std::string error = engineError([&] { run(*connection, "COMMIT"); });
    EXPECT_NE(error.find("hard links"), std::string::npos) << error;
    EXPECT_EQ(fileBytes(file), "a\n1\n");
    EXPECT_EQ(fileBytes(dir / "other.txt"), "a\n1\n");
}

// ROLLBACK of a transaction that made a table file removes that file, so
// the table can be made again; a file that is no longer the one made (or
// was changed since) stays.
struct MadeCase {
    const char* name;
    const char* file;
    bool replaceMeanwhile; // another program puts its own file there
};

class RolledBackCreate : public testing::TestWithParam<MadeCase> {};

TEST_P(RolledBackCreate, RemovesOnlyTheFileItMade)
{
    const MadeCase& c = GetParam();
    const std::string quoted = std::string("\"") + c.file + "\"";
    TempDir dir;
    dir.write("other.csv", "a\n1\n");
    auto connection = connectFolder(dir);
    run(*connection, "BEGIN");
    run(*connection, "CREATE TABLE " + quoted + " (a INTEGER)");
    run(*connection, "INSERT INTO " + quoted + " VALUES (1)");
    run(*connection, "UPDATE other SET a = '2'");
    if (c.replaceMeanwhile) {
        std::filesystem::remove(dir / c.file);
        dir.write(c.file, "theirs\n");
    }
    run(*connection, "ROLLBACK");
    EXPECT_EQ(fileBytes(dir / "other.csv"), "a\n1\n");
    if (c.replaceMeanwhile) {
        EXPECT_EQ(fileBytes(dir / c.file), "theirs\n");
        return;
    }
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"other.csv"});
    run(*connection, "CREATE TABLE " + quoted + " (b TEXT)");
    run(*connection, "INSERT INTO " + quoted + " VALUES ('x')");
    EXPECT_EQ(rowsOf(*connection, "SELECT b FROM " + quoted), (Rows{{"x"}}));
}

INSTANTIATE_TEST_SUITE_P(Files, RolledBackCreate,
                         testing::Values(MadeCase{"Csv", "n.csv", false},
                                         MadeCase{"Dbf", "n.dbf", false},
                                         MadeCase{"ReplacedByAnotherProgram", "n.csv", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A made file that the transaction commits stays.
TEST(CommittedCreate, KeepsTheFile)
{
    TempDir dir;
    auto connection = connectFolder(dir);
    run(*connection, "BEGIN");
    run(*connection, "CREATE TABLE \"n.csv\" (a INTEGER)");
    run(*connection, "INSERT INTO \"n.csv\" VALUES (1)");
    run(*connection, "COMMIT");
    run(*connection, "BEGIN");
    run(*connection, "INSERT INTO \"n.csv\" VALUES (2)");
    run(*connection, "ROLLBACK");
    EXPECT_EQ(fileBytes(dir / "n.csv"), "a\n1\n");
}

} // namespace
