// Each step of a commit made to fail: the statement fails with the reason,
// and the files are wholly as before, or (once a rename happened) the next
// connect finishes the write.

#include "dbasefixture.h"
#include "filetesting.h"

#include "engine/files/commit/commithook.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::filesystem::path folder;    // of the case that runs
std::string failAt;              // the commit point where the sabotage happens
std::function<void()> sabotage;  // what it does there

void sabotageAt(std::string_view point)
{
    if (point == failAt && sabotage) {
        const auto once = std::move(sabotage);
        sabotage = nullptr;
        once();
    }
}

// The hidden new versions in the folder of the file they are for, told by
// their header line, which is the file's stem ("a" for a.csv).
std::vector<std::filesystem::path> newVersionsOf(const std::string& file)
{
    const std::string header = std::filesystem::path(file).stem().string() + "\n";
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".tarnwick-", 0) == 0 && name.size() > 13
            && name.substr(name.size() - 13) == ".tarnwick-new"
            && fileBytes(entry.path()).rfind(header, 0) == 0)
            found.push_back(entry.path());
    }
    return found;
}

void removeNewVersionOf(const std::string& file)
{
    for (const auto& path : newVersionsOf(file))
        std::filesystem::remove(path);
}

void replaceNewVersionOf(const std::string& file)
{
    for (const auto& path : newVersionsOf(file)) {
        writeFileBytes(folder / "other", "a\nnot ours\n");
        std::filesystem::rename(folder / "other", path);
    }
}

struct StepCase {
    const char* name;
    const char* point;
    std::function<void()> sabotage;
    std::string error;
    bool newAfterReconnect; // what the next connect finds: both files new, or both old
};

std::ostream& operator<<(std::ostream& out, const StepCase& c)
{
    return out << c.name;
}

const std::string oldA = "a\n1\n";
const std::string oldB = "b\n1\n";
const std::string newA = "a\n2\n";
const std::string newB = "b\n2\n";

class CommitStepFails : public testing::TestWithParam<StepCase> {
protected:
    void SetUp() override { engine::files::setCommitHook(&sabotageAt); }
    void TearDown() override
    {
        engine::files::setCommitHook(nullptr);
        sabotage = nullptr;
    }
};

TEST_P(CommitStepFails, TheStatementFailsAndNothingIsHalfWritten)
{
    const StepCase& c = GetParam();
    TempDir dir;
    folder = dir.path();
    dir.write("a.csv", oldA);
    dir.write("b.csv", oldB);
    {
        auto connection = connectFolder(dir);
        run(*connection, "BEGIN");
        run(*connection, "UPDATE a SET a = '2'");
        run(*connection, "UPDATE b SET b = '2'");
        failAt = c.point;
        sabotage = c.sabotage;
        EXPECT_EQ(engineError([&] { run(*connection, "COMMIT"); }), c.error);
        EXPECT_EQ(rowsOf(*connection, "SELECT count(*) FROM a"), (Rows{{"1"}}))
            << "the connection goes on";
    }
    auto next = connectFolder(dir);
    EXPECT_EQ(fileBytes(dir / "a.csv"), c.newAfterReconnect ? newA : oldA);
    EXPECT_EQ(fileBytes(dir / "b.csv"), c.newAfterReconnect ? newB : oldB);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.csv", "b.csv"}));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, CommitStepFails,
    testing::Values(
        StepCase{"NewVersionRemovedBeforeTheJournal", "written", [] { removeNewVersionOf("a.csv"); },
                 "cannot run the statement: cannot write table 'a.csv': the new version of 'a.csv' "
                 "was removed or replaced by another program before it was put in place; nothing "
                 "was written",
                 false},
        StepCase{"NewVersionRemovedAfterTheJournal", "journaled", [] { removeNewVersionOf("a.csv"); },
                 "cannot run the statement: cannot write table 'a.csv': the new version of 'a.csv' "
                 "was removed or replaced by another program before it was put in place; nothing "
                 "was written",
                 false},
        StepCase{"NewVersionReplacedByAnotherFile", "journaled", [] { replaceNewVersionOf("a.csv"); },
                 "cannot run the statement: cannot write table 'a.csv': the new version of 'a.csv' "
                 "was removed or replaced by another program before it was put in place; nothing "
                 "was written",
                 false},
        StepCase{"FailureAfterTheFirstRename", "renamed 1",
                 [] { throw engine::Error("the disk went away"); },
                 "cannot run the statement: the disk went away", true},
        StepCase{"FailureAfterTheLastRename", "renamed 2",
                 [] { throw engine::Error("the disk went away"); },
                 "cannot run the statement: the disk went away", true},
        StepCase{"FailureAtTheDirectoryFlush", "directory flushed",
                 [] { throw engine::Error("the disk went away"); },
                 "cannot run the statement: the disk went away", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Another program's connect while a new table file is written: its recovery
// leaves the file in progress alone (the writer holds the folder's lock).
TEST_F(CommitStepFails, ConnectDuringCreateLeavesTheNewFileAlone)
{
    TempDir dir;
    folder = dir.path();
    dir.write("a.csv", oldA);
    failAt = "new file written";
    sabotage = [] { engine::connectSqlite(sqliteDefinition(folder.string() + "/")); };
    auto connection = connectFolder(dir);
    run(*connection, "CREATE TABLE \"big.csv\" AS SELECT a FROM a");
    EXPECT_FALSE(sabotage) << "the other connect ran";
    EXPECT_EQ(fileBytes(dir / "big.csv"), oldA);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.csv", "big.csv"}));
}

// A dBase table with a memo file needs the journal, which holds one name a line.
TEST(CommitJournal, NameWithALineBreakFailsTheCommitAndWritesNothing)
{
    TempDir dir;
    dbasetest::runPython("import dbf, sys\n"
                         "t = dbf.Table(sys.argv[1], 'name C(10); note M', dbf_type='db3')\n"
                         "t.open(dbf.READ_WRITE)\n"
                         "t.append(('a', 'old'))\n"
                         "t.close()\n",
                         {(dir / "n.dbf").string()});
    std::filesystem::rename(dir / "n.dbf", dir / "line\nbreak.dbf");
    std::filesystem::rename(dir / "n.dbt", dir / "line\nbreak.dbt");
    const std::string before = fileBytes(dir / "line\nbreak.dbf");
    auto connection = connectFolder(dir);
    EXPECT_EQ(engineError([&] { run(*connection, "UPDATE \"line\nbreak\" SET note = 'new'"); }),
              "cannot run the statement: cannot write table 'line\nbreak.dbf': the name "
              "'line\nbreak.dbf' holds a line break, which the commit's journal cannot hold; "
              "nothing was written");
    EXPECT_EQ(fileBytes(dir / "line\nbreak.dbf"), before);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"line\nbreak.dbf", "line\nbreak.dbt"}));
}

// The journal's name is the commit's own: a directory in the place an
// earlier version used does not stop the write.
TEST(CommitJournal, DirectoryUnderAJournalsNameDoesNotStopTheWrite)
{
    TempDir dir;
    dbasetest::runPython("import dbf, sys\n"
                         "t = dbf.Table(sys.argv[1], 'name C(10); note M', dbf_type='db3')\n"
                         "t.open(dbf.READ_WRITE)\n"
                         "t.append(('a', 'old'))\n"
                         "t.close()\n",
                         {(dir / "notes.dbf").string()});
    auto connection = connectFolder(dir);
    std::filesystem::create_directory(dir / ".notes.dbf.tarnwick-journal");
    run(*connection, "UPDATE notes SET note = 'new'");
    std::filesystem::remove(dir / ".notes.dbf.tarnwick-journal");
    auto next = connectFolder(dir);
    EXPECT_EQ(rowsOf(*next, "SELECT name, note FROM notes"), (Rows{{"a", "new"}}));
}

// Another program shortens the file in place after the commit checked it:
// the copy meets pages that are gone, and says so, not how the copy failed.
TEST(CommitCopy, FileShortenedWhileTheCommitCopiesItFailsAsChangedByAnotherProgram)
{
    TempDir dir;
    std::string text = "a,b\n";
    for (int i = 0; i < 60000; ++i)
        text += std::to_string(i) + "," + std::string(40, 'x') + "\n";
    const auto path = dir.write("t.csv", text);
    auto connection = connectFolder(dir);
    engine::files::setCommitHook(&sabotageAt);
    failAt = "locked";
    sabotage = [&] { ASSERT_EQ(truncate(path.c_str(), 100), 0); };
    const std::string error =
        engineError([&] { run(*connection, "UPDATE t SET b = 'y' WHERE a = '0'"); });
    engine::files::setCommitHook(nullptr);
    EXPECT_EQ(error, "cannot run the statement: cannot write table 't.csv': the file was changed "
                     "by another program while being read; nothing was written");
    EXPECT_EQ(fileBytes(path), text.substr(0, 100));
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"t.csv"}));
}

} // namespace
