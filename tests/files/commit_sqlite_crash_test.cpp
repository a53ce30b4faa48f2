// A transaction over SQLite tables and table files (a CSV file and a dBase
// table) commits as one: killed at each step, the next connect finds all of
// it old or all of it new; a COMMIT that SQLite fails leaves the files old.

#include "commit_sqlite_folder.h"
#include "filetesting.h"

#include "engine/files/commit/commithook.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace commitfolder;

// Set only in a forked child, after the fork, so the parent's copy stays empty and the hook never
// kills the test process itself.
std::string stopAt;

// SIGKILL cannot be caught, so no destructor or handler of the child gets to tidy up. What was
// already written to the files stays, because the system outlives the process.
void killAtStop(std::string_view point)
{
    if (point == stopAt)
        raise(SIGKILL);
}

// One place to kill the commit, spelled exactly as the hook receives it, and whether the next
// connect must then find the new values (true) or the old ones.
struct PointCase {
    const char* point;
    bool newContent;
};

class SqliteAndFilesCrashAt : public testing::TestWithParam<std::tuple<Layout, PointCase>> {};

// The child alone installs the hook and runs the transaction. The parent waits for its death and
// then looks at the folder as a later program would.
TEST_P(SqliteAndFilesCrashAt, TheNextConnectSeesAllOldOrAllNew)
{
    const auto& [layout, c] = GetParam();
    TempDir dir;
    makeFolder(dir, layout);
    const pid_t child = fork();
    if (child == 0) {
        stopAt = c.point;
        engine::files::setCommitHook(&killAtStop);
        try {
            auto connection = connectFolder(dir);
            setEverywhere(*connection, layout, 1);
        } catch (...) {
            // _exit keeps the child from returning into the test runner, which would go on with
            // the remaining tests in a second process.
            _exit(2);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Without this check a point that is never reached would go unnoticed: the child would finish
    // its commit, exit with 0, and the cases that expect new content would still pass.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the commit passed " << c.point;
    const std::string expected = c.newContent ? "1" : "0";
    // One value for each database and one each for the CSV file and the dBase table: with one
    // database, three equal strings. A mix of "0" and "1" is a half-done commit.
    EXPECT_EQ(valuesEverywhere(dir, layout),
              std::vector<std::string>(static_cast<std::size_t>(layout.databases) + 2, expected));
    EXPECT_EQ(hiddenFilesIn(dir), std::vector<std::string>{});
    EXPECT_EQ(sqliteTablesIn(dir, layout), std::vector<std::string>(layout.databases, "s"))
        << "the commit's record is removed";
}

// The expectation turns between "recorded" and "sqlite committed": SQLite's own commit decides.
// Before it, the journal and the record may exist and the files still go back to old. After it,
// the next connect must finish the renames, even when only the first was done.
INSTANTIATE_TEST_SUITE_P(
    Points, SqliteAndFilesCrashAt,
    testing::Combine(testing::ValuesIn(layouts),
                     testing::Values(PointCase{"written", false}, PointCase{"journaled", false},
                                     PointCase{"recorded", false},
                                     PointCase{"sqlite committed", true},
                                     PointCase{"renamed 1", true}, PointCase{"done", true})),
    [](const testing::TestParamInfo<std::tuple<Layout, PointCase>>& info) {
        // Test names may hold only letters, digits and underscores, so "renamed 1" becomes
        // "renamed_1".
        std::string point = std::get<1>(info.param).point;
        std::replace(point.begin(), point.end(), ' ', '_');
        return std::string(std::get<0>(info.param).name) + "_" + point;
    });

// A journal whose database is gone cannot be decided: the connect stops,
// naming both, and changes nothing; without the journal the files are old.
TEST(SqliteAndFilesJournal, WithoutItsDatabaseStopsTheConnect)
{
    const Layout& layout = layouts[0];
    TempDir dir;
    makeFolder(dir, layout);
    const pid_t child = fork();
    if (child == 0) {
        // At this point the journal is written and SQLite has not committed, so the outcome hangs
        // on the database, and no table file has been renamed yet.
        stopAt = "recorded";
        engine::files::setCommitHook(&killAtStop);
        try {
            setEverywhere(*connectFolder(dir), layout, 1);
        } catch (...) {
            _exit(2);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    std::filesystem::remove(dir / databaseName(0));
    // SQLite's own rollback journal, which the killed transaction may have left. remove() does not
    // fail when there is none.
    std::filesystem::remove(dir / (databaseName(0) + "-journal"));
    std::vector<std::string> journals;
    for (const std::string& name : hiddenFilesIn(dir))
        if (name.size() > 17 && name.substr(name.size() - 17) == ".tarnwick-journal")
            journals.push_back(name);
    ASSERT_EQ(journals.size(), 1u);
    const std::string error = engineError([&] { connectFolder(dir); });
    EXPECT_NE(error.find("cannot open the database 's0.db' that decides the journal '" + journals[0]
                         + "'; nothing was changed"),
              std::string::npos)
        << error;
    // With the journal gone nothing asks for the database any more. The connect then has to clear
    // away the other hidden files too, which the last check proves.
    std::filesystem::remove(dir / journals[0]);
    auto connection = connectFolder(dir);
    EXPECT_EQ(rowsOf(*connection, "SELECT g FROM c"), (Rows{{"0"}}));
    EXPECT_EQ(rowsOf(*connection, "SELECT g FROM d"), (Rows{{"0"}}));
    EXPECT_EQ(hiddenFilesIn(dir), std::vector<std::string>{});
}

// A table of the user's that has the record table's name is neither
// written nor read: the commit fails, and the table keeps its rows.
TEST(SqliteAndFilesCommit, RefusesAUsersTableOfTheRecordsName)
{
    const Layout& layout = layouts[0];
    TempDir dir;
    makeFolder(dir, layout);
    sqliteExec(dir / databaseName(0), "CREATE TABLE tarnwick_commit (journal TEXT); "
                                      "INSERT INTO tarnwick_commit VALUES ('mine');");
    auto connection = connectFolder(dir);
    run(*connection, "BEGIN");
    run(*connection, "UPDATE s SET g = 1");
    run(*connection, "UPDATE c SET g = '1'");
    // Unlike a COMMIT that meets a lock, this failure ends the transaction, so the selects below
    // see the old values without a ROLLBACK.
    EXPECT_EQ(engineError([&] { run(*connection, "COMMIT"); }),
              "cannot run the statement: cannot write table 'c.csv': database 'main' holds a table "
              "'tarnwick_commit' of its own, where Tarnwick keeps the records of its commits; "
              "rename that table; nothing was written");
    EXPECT_EQ(rowsOf(*connection, "SELECT journal FROM tarnwick_commit"), (Rows{{"mine"}}));
    EXPECT_EQ(rowsOf(*connection, "SELECT g FROM s"), (Rows{{"0"}})) << "SQLite rolled back";
    EXPECT_EQ(rowsOf(*connection, "SELECT g FROM c"), (Rows{{"0"}}));
    EXPECT_EQ(hiddenFilesIn(dir), std::vector<std::string>{});
}

// A commit in the running program leaves no record behind.
TEST(SqliteAndFilesCommit, LeavesTheDatabaseItsOwnTablesOnly)
{
    for (const Layout& layout : layouts) {
        TempDir dir;
        makeFolder(dir, layout);
        {
            auto connection = connectFolder(dir);
            setEverywhere(*connection, layout, 7);
            // Checked while the connection is still open, so it is the commit itself that removed
            // its record, not the recovery of a later connect.
            EXPECT_EQ(sqliteTablesIn(dir, layout), std::vector<std::string>(layout.databases, "s"))
                << layout.name;
        }
        EXPECT_EQ(valuesEverywhere(dir, layout),
                  std::vector<std::string>(static_cast<std::size_t>(layout.databases) + 2, "7"));
        EXPECT_EQ(hiddenFilesIn(dir), std::vector<std::string>{});
    }
}

// Another connection reads the database, so SQLite cannot commit (a
// rollback journal needs every reader gone): the COMMIT fails, and the
// files stay old, both while the transaction stays open and after it.
class BusyCommit : public testing::TestWithParam<bool> {};

TEST_P(BusyCommit, LeavesTheFilesOld)
{
    const bool retry = GetParam();
    // The layout is fixed to the rollback journal because in WAL mode a reader does not keep a
    // writer from committing.
    const Layout layout{"RollbackJournal", "delete", 1};
    TempDir dir;
    makeFolder(dir, layout);
    const std::string oldCsv = fileBytes(dir.path() / "c.csv");
    const std::string oldDbf = fileBytes(dir.path() / "d.dbf");
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() / databaseName(0)).c_str(), &reader), SQLITE_OK);
    // The SELECT inside the open transaction takes a shared lock and keeps it. The updates below
    // can still run beside it, but the COMMIT needs the database exclusively.
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM s;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    auto connection = connectFolder(dir);
    run(*connection, "BEGIN");
    run(*connection, "UPDATE s SET g = 1");
    run(*connection, "UPDATE c SET g = '1'");
    run(*connection, "UPDATE d SET g = 1");
    EXPECT_EQ(engineError([&] { run(*connection, "COMMIT"); }),
              "cannot run the statement: the database is locked by another program (waited 3 "
              "seconds); try again when it has finished; nothing was committed (table files are "
              "as they were), and the transaction is still open: COMMIT again, or ROLLBACK");
    // Read straight from disk while the transaction is still open, so its pending changes cannot
    // show up here.
    EXPECT_EQ(fileBytes(dir.path() / "c.csv"), oldCsv);
    EXPECT_EQ(fileBytes(dir.path() / "d.dbf"), oldDbf);
    // The reader has to let go first, or the second COMMIT would meet the same lock.
    ASSERT_EQ(sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(reader);
    // No UPDATE is repeated, so the values "1" after the retry show that the failed COMMIT kept
    // the pending changes of the files as well as those of SQLite.
    run(*connection, retry ? "COMMIT" : "ROLLBACK");
    connection.reset();
    const std::string expected = retry ? "1" : "0";
    EXPECT_EQ(valuesEverywhere(dir, layout), std::vector<std::string>(3, expected));
    EXPECT_EQ(hiddenFilesIn(dir), std::vector<std::string>{});
    EXPECT_EQ(sqliteTablesIn(dir, layout), std::vector<std::string>{"s"});
}

INSTANTIATE_TEST_SUITE_P(Then, BusyCommit, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             return info.param ? "CommitAgain" : "Rollback";
                         });

} // namespace
