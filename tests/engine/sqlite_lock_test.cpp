#include "engine/sqlite/sqlitedriver.h"

#include "sqlitefixture.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>

namespace {

// Another program's connection to a database file, holding a transaction.
class OtherProgram {
public:
    explicit OtherProgram(const std::filesystem::path& file)
    {
        sqlite3_open(file.c_str(), &db_);
    }
    ~OtherProgram() { sqlite3_close(db_); }

    void run(const char* sql)
    {
        char* error = nullptr;
        const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
        const std::string text = error ? error : "";
        sqlite3_free(error);
        if (rc != SQLITE_OK)
            throw std::runtime_error(text);
    }

private:
    sqlite3* db_ = nullptr;
};

const std::string lockedText = "the database is locked by another program (waited 3 seconds); "
                               "try again when it has finished";

class SqliteLock : public testing::Test {
protected:
    void SetUp() override
    {
        makeDatabase(file, "CREATE TABLE t(n); INSERT INTO t VALUES (1), (2);");
    }

    TempDir dir;
    std::filesystem::path file = dir.path() / "shared.db";
};

} // namespace

TEST_F(SqliteLock, WriteWaitsThenFailsAndTheFileStaysIntact)
{
    auto connection = engine::connectSqlite(sqliteDefinition(dir.slashed()));
    OtherProgram other(file);
    other.run("BEGIN IMMEDIATE; INSERT INTO t VALUES (3);");

    const auto start = std::chrono::steady_clock::now();
    const std::string error =
        engineError([&] { connection->prepare("DELETE FROM t")->execute(); });
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(error, "cannot run the statement: " + lockedText);
    EXPECT_GE(waited, std::chrono::milliseconds(2500)) << "it waits before it gives up";

    other.run("ROLLBACK");
    EXPECT_EQ(scalar(*connection, "SELECT count(*) FROM t"), "2");
    EXPECT_EQ(scalar(*connection, "PRAGMA integrity_check"), "ok");
    connection->prepare("DELETE FROM t WHERE n = 1")->execute();
    EXPECT_EQ(scalar(*connection, "SELECT count(*) FROM t"), "1") << "it works once freed";
}

TEST_F(SqliteLock, ConnectToAnExclusivelyLockedFileFails)
{
    OtherProgram other(file);
    other.run("BEGIN EXCLUSIVE; INSERT INTO t VALUES (3);");
    EXPECT_EQ(engineError([&] { engine::connectSqlite(sqliteDefinition(dir.slashed())); }),
              "cannot open '" + file.string() + "': " + lockedText);
    other.run("COMMIT");
    auto connection = engine::connectSqlite(sqliteDefinition(dir.slashed()));
    EXPECT_EQ(scalar(*connection, "SELECT count(*) FROM t"), "3");
}
