#include "dbasefixture.h"
#include "filetesting.h"

#include "engine/files/commit/commithook.h"
#include "engine/files/commit/commitjournal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::string stopAt; // the commit point where the child process dies

void killAtStop(std::string_view point)
{
    if (point == stopAt)
        raise(SIGKILL);
}

// Runs f in a child process that is killed at the commit point `point`;
// true when it died there.
bool diesAt(const std::string& point, const std::function<void()>& f)
{
    const pid_t child = fork();
    if (child == 0) {
        stopAt = point;
        engine::files::setCommitHook(&killAtStop);
        try {
            f();
        } catch (...) {
            _exit(2);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

struct CrashCase {
    const char* point;
    bool newContent; // what the next connect sees
};

std::ostream& operator<<(std::ostream& out, const CrashCase& c)
{
    return out << c.point;
}

// A test name for a case: its commit point with '_' for each space.
std::string pointName(const testing::TestParamInfo<CrashCase>& info)
{
    std::string name = info.param.point;
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

class CsvCommitCrash : public testing::TestWithParam<CrashCase> {};

TEST_P(CsvCommitCrash, NextConnectSeesTheWholeOldOrTheWholeNewFile)
{
    const CrashCase& c = GetParam();
    TempDir dir;
    const std::string before = "a,b\n1,x\n2,y\n";
    const std::string after = "a,b\n1,x\n2,changed\n3,z\n";
    const auto path = dir.write("t.csv", before);
    ASSERT_TRUE(diesAt(c.point, [&] {
        auto connection = connectFolder(dir);
        run(*connection, "BEGIN");
        run(*connection, "UPDATE t SET b = 'changed' WHERE a = '2'");
        run(*connection, "INSERT INTO t VALUES ('3', 'z')");
        run(*connection, "COMMIT");
    })) << "the commit passed " << c.point;
    auto connection = connectFolder(dir);
    EXPECT_EQ(rowsOf(*connection, "SELECT count(*) FROM t"), (Rows{{c.newContent ? "3" : "2"}}));
    EXPECT_EQ(fileBytes(path), c.newContent ? after : before);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"t.csv"}));
}

INSTANTIATE_TEST_SUITE_P(Points, CsvCommitCrash,
                         testing::Values(CrashCase{"written", false}, CrashCase{"renamed 1", true},
                                         CrashCase{"directory flushed", true},
                                         CrashCase{"done", true}),
                         pointName);

// A file large enough that its unchanged runs are copied in the kernel,
// one record in the middle changed: killed before, inside and after the
// copy, the next connect sees the old file or the new one, every other
// byte as it was.
class CsvCopiedCommitCrash : public testing::TestWithParam<CrashCase> {};

TEST_P(CsvCopiedCommitCrash, NextConnectSeesTheWholeOldOrTheWholeNewFile)
{
    const CrashCase& c = GetParam();
    TempDir dir;
    std::string before = "id,name\r\n";
    for (int i = 1; i <= 300000; ++i)
        before += std::to_string(i) + ",name " + std::to_string(i) + "\r\n";
    std::string after = before;
    const std::string old = "\r\n150000,name 150000\r\n";
    after.replace(after.find(old), old.size(), "\r\n150000,changed\r\n");
    const auto path = dir.write("t.csv", before);
    ASSERT_TRUE(diesAt(c.point, [&] {
        auto connection = connectFolder(dir);
        run(*connection, "UPDATE t SET name = 'changed' WHERE id = '150000'");
    })) << "the commit passed " << c.point;
    auto connection = connectFolder(dir);
    EXPECT_EQ(rowsOf(*connection, "SELECT name FROM t WHERE id = 150000"),
              (Rows{{c.newContent ? "changed" : "name 150000"}}));
    EXPECT_TRUE(fileBytes(path) == (c.newContent ? after : before)) << "the file is not the whole "
                                                                     << (c.newContent ? "new" : "old");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"t.csv"}));
}

INSTANTIATE_TEST_SUITE_P(Points, CsvCopiedCommitCrash,
                         testing::Values(CrashCase{"locked", false}, CrashCase{"copied", false},
                                         CrashCase{"written", false}, CrashCase{"renamed 1", true},
                                         CrashCase{"done", true}),
                         pointName);

class TwoFileCommitCrash : public testing::TestWithParam<CrashCase> {};

TEST_P(TwoFileCommitCrash, RecoverySeesBothOldOrBothNew)
{
    const CrashCase& c = GetParam();
    TempDir dir;
    const auto main = dir.write("t.dat", "old main");
    const auto memo = dir.write("t.memo", "old memo");
    ASSERT_TRUE(diesAt(c.point, [&] {
        engine::files::FileCommit commit(
            engine::files::TableLock({main, memo}, "test: "),
            [](std::vector<engine::posix::FileWriter>& targets) {
                targets[0].append("new main");
                targets[1].append("new memo");
            },
            "test: ");
        engine::files::installCommits({&commit});
    }));
    engine::files::recoverCommits(dir.path());
    EXPECT_EQ(fileBytes(main), c.newContent ? "new main" : "old main");
    EXPECT_EQ(fileBytes(memo), c.newContent ? "new memo" : "old memo");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"t.dat", "t.memo"}));
}

INSTANTIATE_TEST_SUITE_P(Points, TwoFileCommitCrash,
                         testing::Values(CrashCase{"written", false},
                                         CrashCase{"journaled", true},
                                         CrashCase{"renamed 1", true},
                                         CrashCase{"renamed 2", true},
                                         CrashCase{"directory flushed", true},
                                         CrashCase{"done", true}),
                         pointName);

// The connect finishes or discards an interrupted commit, whatever the
// files it wrote: here none of them is a table file, so only the journal
// and the new versions tell the folder's scan that a commit was cut short.
class ConnectAfterCrash : public testing::TestWithParam<CrashCase> {};

TEST_P(ConnectAfterCrash, FinishesTheCommitBeforeAnyStatement)
{
    const CrashCase& c = GetParam();
    TempDir dir;
    const auto main = dir.write("t.dat", "old main");
    const auto memo = dir.write("t.memo", "old memo");
    dir.write("n.csv", "a\n1\n");
    ASSERT_TRUE(diesAt(c.point, [&] {
        engine::files::FileCommit commit(
            engine::files::TableLock({main, memo}, "test: "),
            [](std::vector<engine::posix::FileWriter>& targets) {
                targets[0].append("new main");
                targets[1].append("new memo");
            },
            "test: ");
        engine::files::installCommits({&commit});
    }));
    auto connection = connectFolder(dir);
    EXPECT_EQ(fileBytes(main), c.newContent ? "new main" : "old main");
    EXPECT_EQ(fileBytes(memo), c.newContent ? "new memo" : "old memo");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"n.csv", "t.dat", "t.memo"}));
    EXPECT_EQ(rowsOf(*connection, "SELECT a FROM n"), (Rows{{"1"}}));
}

INSTANTIATE_TEST_SUITE_P(Points, ConnectAfterCrash,
                         testing::Values(CrashCase{"written", false},
                                         CrashCase{"journaled", true},
                                         CrashCase{"renamed 1", true}),
                         pointName);

// A dBase table with a memo file: its .dbf and .dbt are replaced together.
class DbaseMemoCommitCrash : public testing::TestWithParam<CrashCase> {};

TEST_P(DbaseMemoCommitCrash, NextConnectSeesBothOldOrBothNew)
{
    const CrashCase& c = GetParam();
    TempDir dir;
    dbasetest::runPython("import dbf, sys\n"
                         "t = dbf.Table(sys.argv[1], 'name C(10); note M', dbf_type='db3', "
                         "codepage='cp866')\n"
                         "t.open(dbf.READ_WRITE)\n"
                         "t.append(('a', 'old ' * 200))\n"
                         "t.append(('b', 'kept'))\n"
                         "t.close()\n",
                         {(dir.path() / "t.dbf").string()});
    const std::string longNew(3000, 'n');
    ASSERT_TRUE(diesAt(c.point, [&] {
        auto connection = connectFolder(dir);
        run(*connection, "UPDATE t SET note = '" + longNew + "' WHERE name = 'a'");
    })) << "the commit passed " << c.point;
    auto connection = connectFolder(dir);
    std::string oldText;
    for (int i = 0; i < 200; ++i)
        oldText += "old ";
    EXPECT_EQ(rowsOf(*connection, "SELECT name, note FROM t"),
              (Rows{{"a", c.newContent ? longNew : oldText}, {"b", "kept"}}));
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"t.dbf", "t.dbt"}));
}

INSTANTIATE_TEST_SUITE_P(Points, DbaseMemoCommitCrash,
                         testing::Values(CrashCase{"written", false},
                                         CrashCase{"journaled", true},
                                         CrashCase{"renamed 1", true},
                                         CrashCase{"renamed 2", true},
                                         CrashCase{"done", true}),
                         pointName);

// One transaction over a CSV file and a dBase table with its memo file:
// one journal covers the three files, so the next connect finds all new or
// all old.
class TwoTableCommitCrash : public testing::TestWithParam<CrashCase> {};

TEST_P(TwoTableCommitCrash, NextConnectSeesBothTablesOldOrBothNew)
{
    const CrashCase& c = GetParam();
    TempDir dir;
    const auto csv = dir.write("a.csv", "a\nold\n");
    dbasetest::runPython("import dbf, sys\n"
                         "t = dbf.Table(sys.argv[1], 'name C(10); note M', dbf_type='db3')\n"
                         "t.open(dbf.READ_WRITE)\n"
                         "t.append(('m', 'old note'))\n"
                         "t.close()\n",
                         {(dir.path() / "m.dbf").string()});
    ASSERT_TRUE(diesAt(c.point, [&] {
        auto connection = connectFolder(dir);
        run(*connection, "BEGIN");
        run(*connection, "UPDATE a SET a = 'new'");
        run(*connection, "UPDATE m SET note = 'new note'");
        run(*connection, "COMMIT");
    })) << "the commit passed " << c.point;
    auto connection = connectFolder(dir);
    EXPECT_EQ(fileBytes(csv), c.newContent ? "a\nnew\n" : "a\nold\n");
    EXPECT_EQ(rowsOf(*connection, "SELECT note FROM m"),
              (Rows{{c.newContent ? "new note" : "old note"}}));
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"a.csv", "m.dbf", "m.dbt"}));
}

INSTANTIATE_TEST_SUITE_P(Points, TwoTableCommitCrash,
                         testing::Values(CrashCase{"written", false},
                                         CrashCase{"journaled", true},
                                         CrashCase{"renamed 1", true},
                                         CrashCase{"renamed 2", true},
                                         CrashCase{"renamed 3", true},
                                         CrashCase{"done", true}),
                         pointName);

TEST(TwoFileCommit, FailedWriteLeavesNothingBehind)
{
    TempDir dir;
    const auto main = dir.write("t.dat", "old main");
    const auto memo = dir.write("t.memo", "old memo");
    EXPECT_EQ(engineError([&] {
                  engine::files::FileCommit commit(
                      engine::files::TableLock({main, memo}, "test: "),
                      [](std::vector<engine::posix::FileWriter>& targets) {
                          targets[0].append("new main");
                          throw engine::Error("disk full");
                      },
                      "test: ");
              }),
              "disk full");
    EXPECT_EQ(fileBytes(main), "old main");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"t.dat", "t.memo"}));
}

} // namespace
