#include "pgtestdefinition.h"

#include "engine/error.h"
#include "engine/postgres/postgrescursor.h"
#include "engine/rowbatch.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

// Rows without end for any test: the server produces them as they are read.
constexpr const char* endlessRows = "SELECT generate_series(1, 1000000000000) AS n";

class PostgresCursorTest : public ::testing::Test {
protected:
    void SetUp() override { connection = connectToTestServer(); }

    std::int64_t integerOf(const std::string& sql)
    {
        auto cursor = connection->prepare(sql)->open();
        engine::RowBatch batch(1);
        cursor->fetch(batch, 1);
        EXPECT_EQ(batch.rowCount(), 1u) << sql;
        return batch.empty() ? -1 : batch.value(0, 0).integer;
    }

    // What the server says the test role's sessions are doing.
    std::string activeStatements()
    {
        return PgServerEnvironment::server().queryValue(
            "SELECT coalesce(string_agg(query, '; '), '') FROM pg_stat_activity "
            "WHERE application_name = 'tarnwick' AND state <> 'idle'");
    }

    std::unique_ptr<engine::Connection> connection;
};

TEST_F(PostgresCursorTest, LargeResultComesInBatches)
{
    auto cursor = connection->prepare("SELECT g, 'row ' || g FROM generate_series(1, 200000) g")->open();
    ASSERT_EQ(cursor->columns().size(), 2u);
    engine::RowBatch batch(2);
    std::size_t rows = 0, fetches = 0;
    std::int64_t sum = 0, expectedNext = 1;
    bool more = true;
    while (more) {
        batch.clear();
        more = cursor->fetch(batch, 30000);
        ++fetches;
        ASSERT_LE(batch.rowCount(), 30000u);
        for (std::size_t r = 0; r < batch.rowCount(); ++r) {
            ASSERT_EQ(batch.value(r, 0).integer, expectedNext++);
            sum += batch.value(r, 0).integer;
        }
        rows += batch.rowCount();
    }
    EXPECT_EQ(rows, 200000u);
    EXPECT_EQ(sum, 200000LL * 200001 / 2);
    EXPECT_EQ(batch.value(batch.rowCount() - 1, 1).bytes, "row 200000");
    EXPECT_EQ(fetches, 7u) << "six full batches of 30000 and one of 20000 that ends";
    EXPECT_TRUE(cursor->atEnd());
    EXPECT_FALSE(cursor->fetch(batch, 10));
}

TEST_F(PostgresCursorTest, EarlyCloseStopsTheServerAndFreesTheConnection)
{
    auto cursor = connection->prepare(endlessRows)->open();
    engine::RowBatch batch(1);
    ASSERT_TRUE(cursor->fetch(batch, 1000));
    EXPECT_NE(activeStatements(), "");

    cursor->close();
    EXPECT_TRUE(cursor->atEnd());
    EXPECT_FALSE(cursor->fetch(batch, 10));
    EXPECT_EQ(activeStatements(), "");
    EXPECT_TRUE(connection->isOpen());
    EXPECT_EQ(integerOf("SELECT 42"), 42);
    cursor->close();
}

// The test server's postmaster stopped (SIGSTOP) for as long as the object
// lives: it accepts connections, cancel requests among them, and answers
// none. The sessions' own server processes go on.
class StoppedPostmaster {
public:
    StoppedPostmaster()
    {
        std::ifstream(server().socketDirectory() / "data" / "postmaster.pid") >> pid_;
        if (pid_ <= 0 || kill(pid_, SIGSTOP) != 0)
            throw std::runtime_error("cannot stop the postmaster");
    }
    ~StoppedPostmaster() { kill(pid_, SIGCONT); }
    StoppedPostmaster(const StoppedPostmaster&) = delete;
    StoppedPostmaster& operator=(const StoppedPostmaster&) = delete;

private:
    pid_t pid_ = 0;
};

TEST_F(PostgresCursorTest, CloseCutsTheConnectionWhenTheCancelRequestIsNotAnswered)
{
    auto cursor = connection->prepare(endlessRows)->open();
    engine::RowBatch batch(1);
    ASSERT_TRUE(cursor->fetch(batch, 1000));
    {
        const StoppedPostmaster stopped;
        const auto start = std::chrono::steady_clock::now();
        cursor->close();
        const auto took = std::chrono::steady_clock::now() - start;
        // The cancel request's deadline, plus the cut, which returns at once.
        EXPECT_LT(took, std::chrono::seconds(2));
        EXPECT_GE(took, engine::PostgresCursor::cancelDeadline);
        EXPECT_TRUE(cursor->atEnd());
        EXPECT_FALSE(connection->isOpen());
    }
    // The server process of the cut session, blocked on sending rows, ends
    // once the closed socket resets the connection; the next test counts the
    // active statements.
    connection->close();
    for (int i = 0; i < 3000 && activeStatements() != ""; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(activeStatements(), "");
}

TEST_F(PostgresCursorTest, DestroyingAnOpenCursorClosesIt)
{
    connection->prepare(endlessRows)->open();
    EXPECT_EQ(activeStatements(), "");
    EXPECT_EQ(integerOf("SELECT 43"), 43);
}

TEST_F(PostgresCursorTest, OtherStatementsWaitUntilTheOpenResultEnds)
{
    auto cursor = connection->prepare(endlessRows)->open();
    try {
        connection->prepare("SELECT 1");
        ADD_FAILURE() << "prepared while a result was being read";
    } catch (const engine::Error& e) {
        EXPECT_STREQ(e.what(), "another result of this connection is still being read; close it first");
    }
    cursor->close();
    EXPECT_EQ(integerOf("SELECT 44"), 44);
}

TEST_F(PostgresCursorTest, ReadToTheEndTheCursorNoLongerHoldsTheConnection)
{
    auto cursor = connection->prepare("SELECT 1")->open();
    engine::RowBatch batch(1);
    EXPECT_FALSE(cursor->fetch(batch, 10));
    EXPECT_EQ(integerOf("SELECT 45"), 45);
    EXPECT_EQ(batch.value(0, 0).integer, 1);
}

TEST_F(PostgresCursorTest, ClosingTheConnectionEndsItsCursor)
{
    auto cursor = connection->prepare(endlessRows)->open();
    connection->close();
    EXPECT_FALSE(connection->isOpen());
    EXPECT_TRUE(cursor->atEnd());
    engine::RowBatch batch(1);
    EXPECT_FALSE(cursor->fetch(batch, 10));
    EXPECT_TRUE(batch.empty());
    cursor->close();
}

TEST_F(PostgresCursorTest, CursorAndStatementMayOutliveTheConnection)
{
    auto statement = connection->prepare("SELECT 1");
    auto cursor = connection->prepare(endlessRows)->open();
    connection.reset();
    EXPECT_TRUE(cursor->atEnd());
    cursor->close();
    EXPECT_THROW(statement->execute(), engine::Error);
}

TEST_F(PostgresCursorTest, EmptyResultEndsAtTheFirstFetch)
{
    auto cursor = connection->prepare("SELECT 1 AS one WHERE false")->open();
    ASSERT_EQ(cursor->columns().size(), 1u);
    EXPECT_EQ(cursor->columns()[0].name, "one");
    engine::RowBatch batch(1);
    EXPECT_FALSE(cursor->fetch(batch, 10));
    EXPECT_TRUE(batch.empty());
}

} // namespace
