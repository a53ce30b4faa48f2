#include "filetesting.h"

#include <gtest/gtest.h>

namespace {

// A CSV file large enough that a statement changing it has its copy begun
// while the statement runs, the commit going on from where the first change
// falls.
class CsvLargeWrite : public testing::Test {
protected:
    static constexpr int rows = 300000;

    void SetUp() override
    {
        before_ = "id,name\n";
        for (int i = 1; i <= rows; ++i)
            before_ += line(i, "name " + std::to_string(i));
        path_ = dir_.write("t.csv", before_);
    }

    static std::string line(int id, const std::string& name)
    {
        return std::to_string(id) + "," + name + "\n";
    }

    // The file's bytes with the record of id changed to name.
    std::string changed(std::string bytes, int id, const std::string& name) const
    {
        const std::string old = "\n" + line(id, "name " + std::to_string(id));
        const std::size_t at = bytes.find(old);
        EXPECT_NE(at, std::string::npos);
        return bytes.replace(at, old.size(), "\n" + line(id, name));
    }

    TempDir dir_;
    std::string before_;
    std::filesystem::path path_;
};

// The changes of a transaction in the order of the file or not: every
// other byte stays as it was.
TEST_F(CsvLargeWrite, ChangesAnywhereKeepEveryOtherByte)
{
    auto connection = connectFolder(dir_);
    run(*connection, "BEGIN");
    run(*connection, "UPDATE t SET name = 'late' WHERE id = '240000'");
    run(*connection, "UPDATE t SET name = 'early' WHERE id = '30000'");
    run(*connection, "INSERT INTO t VALUES ('300001', 'added')");
    run(*connection, "COMMIT");
    const std::string after =
        changed(changed(before_, 240000, "late"), 30000, "early") + line(300001, "added");
    EXPECT_TRUE(fileBytes(path_) == after) << "the new version differs from the expected bytes";
    EXPECT_EQ(namesIn(dir_.path()), (std::vector<std::string>{"t.csv"}));

    run(*connection, "UPDATE t SET name = 'first' WHERE id = '1'");
    EXPECT_TRUE(fileBytes(path_) == changed(after, 1, "first")) << "a change of the first record";
}

TEST_F(CsvLargeWrite, AppendedRowsFollowTheLastRecord)
{
    auto connection = connectFolder(dir_);
    run(*connection, "INSERT INTO t VALUES ('300001', 'added')");
    EXPECT_TRUE(fileBytes(path_) == before_ + line(300001, "added"));
    EXPECT_EQ(namesIn(dir_.path()), (std::vector<std::string>{"t.csv"}));
}

// Whatever the statements did not write leaves neither the file nor the folder changed.
TEST_F(CsvLargeWrite, NothingWrittenLeavesNothingBehind)
{
    auto connection = connectFolder(dir_);
    run(*connection, "UPDATE t SET name = 'none' WHERE id = '999999'");
    run(*connection, "BEGIN");
    run(*connection, "UPDATE t SET name = 'undone' WHERE id = '150000'");
    run(*connection, "DELETE FROM t WHERE id = '7'");
    run(*connection, "ROLLBACK");
    EXPECT_EQ(engineError([&] { run(*connection, "UPDATE t SET name = x'00' WHERE id = '5'"); }),
              "cannot run the statement: cannot write table 't.csv': column 'name' is given a BLOB; a "
              "CSV file holds only text");
    EXPECT_TRUE(fileBytes(path_) == before_);
    EXPECT_EQ(namesIn(dir_.path()), (std::vector<std::string>{"t.csv"}));
}

// Another program rewrites the file while the transaction is open: the
// commit refuses (and ends the transaction), so the bytes copied from the
// old version go nowhere.
TEST_F(CsvLargeWrite, AFileChangedBeforeTheCommitIsNotWritten)
{
    auto connection = connectFolder(dir_);
    run(*connection, "BEGIN");
    run(*connection, "UPDATE t SET name = 'mine' WHERE id = '150000'");
    const std::string theirs = changed(before_, 150001, "theirs");
    writeFileBytes(path_, theirs);
    EXPECT_EQ(engineError([&] { run(*connection, "COMMIT"); }),
              "cannot run the statement: cannot write table 't.csv': another program changed the file since Tarnwick read it; "
              "nothing was written, so run the statement again on the file as it is now");
    EXPECT_TRUE(fileBytes(path_) == theirs);
    EXPECT_EQ(namesIn(dir_.path()), (std::vector<std::string>{"t.csv"}));
}

} // namespace
