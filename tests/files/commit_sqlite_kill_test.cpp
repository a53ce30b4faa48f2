// Transactions over SQLite tables and table files killed at random: the
// next connect finds every table at one generation.

#include "commit_sqlite_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace commitfolder;

// A process killed keeps what it wrote in the page cache, so the folder may
// be on a memory file system, where flushing costs nothing.
std::filesystem::path quickFolder()
{
    std::error_code ec;
    return std::filesystem::is_directory("/dev/shm", ec) ? std::filesystem::path("/dev/shm")
                                                         : std::filesystem::temp_directory_path();
}

class SqliteAndFilesCrash : public testing::TestWithParam<Layout> {};

// Commits one transaction after another in a child process and kills it
// with SIGKILL a random time after its first commit; whatever it was doing
// then, the next connect finds every table at one and the same generation.
TEST_P(SqliteAndFilesCrash, KilledAtRandomTheNextConnectSeesOneGeneration)
{
    const Layout& layout = GetParam();
    TempDir dir(quickFolder());
    makeFolder(dir, layout);
    std::mt19937 random(20261231);
    constexpr int trials = 200;
    std::string generation;
    for (int trial = 0; trial < trials; ++trial) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        if (child == 0) {
            try {
                auto connection = connectFolder(dir);
                const int start = std::stoi(rowsOf(*connection, "SELECT g FROM c").at(0).at(0));
                setEverywhere(*connection, layout, start + 1);
                (void)!write(ready[1], "r", 1);
                for (int n = start + 2;; ++n)
                    setEverywhere(*connection, layout, n);
            } catch (...) {
                _exit(2);
            }
        }
        close(ready[1]);
        char byte = 0;
        const bool started = read(ready[0], &byte, 1) == 1;
        close(ready[0]);
        // A few commits' time: the kill lands before, within or after any step.
        usleep(std::uniform_int_distribution<useconds_t>(0, 15000)(random));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(started && WIFSIGNALED(status)) << "the child failed on trial " << trial;
        std::vector<std::string> values = valuesEverywhere(dir, layout);
        if (layout.databases == 2) {
            const int second = std::stoi(values[1]);
            ASSERT_TRUE(values[0] == values[1] || std::stoi(values[0]) == second + 1)
                << "trial " << trial << ": " << testing::PrintToString(values);
            values.erase(values.begin());
        }
        ASSERT_EQ(std::set<std::string>(values.begin(), values.end()).size(), 1u)
            << "mixed on trial " << trial << ": " << testing::PrintToString(values);
        ASSERT_EQ(hiddenFilesIn(dir), std::vector<std::string>{}) << "trial " << trial;
        ASSERT_EQ(sqliteTablesIn(dir, layout), std::vector<std::string>(layout.databases, "s"));
        generation = values.front();
    }
    // Every trial committed at least once before the kill.
    EXPECT_GE(std::stoi(generation), trials);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SqliteAndFilesCrash, testing::ValuesIn(layouts), layoutName);

} // namespace
