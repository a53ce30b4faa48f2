#include "pgtestdefinition.h"

#include "engine/error.h"
#include "engine/rowbatch.h"

#include <gtest/gtest.h>

namespace {

// libpq reads the server's farewell or only finds the socket closed,
// depending on timing; either reason follows the same words.
void expectLost(const std::string& message)
{
    const std::string lost = "the connection to the PostgreSQL server was lost: ";
    EXPECT_EQ(message.substr(0, lost.size()), lost);
    const std::string reason = message.substr(std::min(lost.size(), message.size()));
    EXPECT_TRUE(reason == "terminating connection due to administrator command"
                || reason.rfind("server closed the connection unexpectedly", 0) == 0)
        << reason;
}

void expectUsable(engine::Connection& connection)
{
    auto cursor = connection.prepare("SELECT 1")->open();
    engine::RowBatch batch(1);
    cursor->fetch(batch, 10);
    ASSERT_EQ(batch.rowCount(), 1u);
    EXPECT_EQ(batch.value(0, 0).integer, 1);
}

// Each test leaves the server running for the next.
class PostgresLostConnection : public ::testing::Test {
protected:
    void TearDown() override { server().start(); }
};

TEST_F(PostgresLostConnection, ServerStoppedWhileConnected)
{
    auto connection = connectToTestServer();
    expectUsable(*connection);

    server().stop();
    expectLost(failureOf([&] { connection->prepare("SELECT 1"); }));
    EXPECT_FALSE(connection->isOpen());
    EXPECT_EQ(failureOf([&] { connection->prepare("SELECT 1"); }),
              "the connection to the PostgreSQL server was lost");
    connection->close();

    server().start();
    auto again = connectToTestServer();
    expectUsable(*again);
}

TEST_F(PostgresLostConnection, ServerStoppedWhileConnectingIsRefused)
{
    server().stop();
    const std::string message = failureOf([] { connectToTestServer(); });
    EXPECT_EQ(message.rfind("cannot connect to database 'DATA1': connection to server at", 0), 0u)
        << message;
}

TEST_F(PostgresLostConnection, SessionEndedInTheMiddleOfAResult)
{
    auto connection = connectToTestServer();
    auto cursor = connection->prepare("SELECT generate_series(1, 1000000000000)")->open();
    engine::RowBatch batch(1);
    ASSERT_TRUE(cursor->fetch(batch, 1000));

    server().exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                  "WHERE application_name = 'tarnwick'");
    const std::string message = failureOf([&] {
        while (cursor->fetch(batch, 100000))
            batch.clear();
    });
    expectLost(message);
    EXPECT_TRUE(cursor->atEnd());
    EXPECT_FALSE(connection->isOpen());
    EXPECT_FALSE(connection->transactionLost());
    cursor->close();
    connection->close();
    expectUsable(*connectToTestServer());
}

TEST_F(PostgresLostConnection, StatementPreparedBeforeTheLossFailsToRun)
{
    auto connection = connectToTestServer();
    auto statement = connection->prepare("SELECT 1");
    server().exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                  "WHERE application_name = 'tarnwick'");
    expectLost(failureOf([&] { statement->execute(); }));
    EXPECT_FALSE(connection->isOpen());
    EXPECT_FALSE(connection->transactionLost());
}

void terminateTestSessions()
{
    server().exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = 'tarnwick'");
}

struct InTransactionCase {
    const char* name;
    const char* statement; // the first statement after the session ended
    bool preparedBefore;   // prepared before the session ended, so its run fails
    const char* says;
};

class PostgresLostTransaction : public PostgresLostConnection,
                                public ::testing::WithParamInterface<InTransactionCase> {};

TEST_P(PostgresLostTransaction, FailingStatementSaysWhatBecameOfTheTransaction)
{
    server().exec("CREATE TABLE IF NOT EXISTS lost_rows (v text)");
    server().exec("GRANT ALL ON lost_rows TO " + std::string(PgServer::user));
    auto connection = connectToTestServer();
    connection->prepare("BEGIN")->execute();
    connection->prepare("INSERT INTO lost_rows VALUES ('a')")->execute();
    std::unique_ptr<engine::Statement> prepared;
    if (GetParam().preparedBefore)
        prepared = connection->prepare(GetParam().statement);
    terminateTestSessions();

    const std::string message = failureOf([&] {
        if (prepared)
            prepared->execute();
        else
            connection->prepare(GetParam().statement)->execute();
    });
    const std::string says = GetParam().says;
    ASSERT_GT(message.size(), says.size());
    expectLost(message.substr(0, message.size() - says.size()));
    EXPECT_EQ(message.substr(message.size() - says.size()), says);
    EXPECT_TRUE(connection->transactionLost());
    EXPECT_EQ(server().queryValue("SELECT count(*) FROM lost_rows"), "0");
}

constexpr const char* goneWithTheSession = "; the transaction that was open is gone (the server rolls it back)";
constexpr const char* commitUnknown = "; whether the transaction was committed is unknown";

INSTANTIATE_TEST_SUITE_P(
    Statements, PostgresLostTransaction,
    ::testing::Values(InTransactionCase{"Insert", "INSERT INTO lost_rows VALUES ('b')", false, goneWithTheSession},
                      InTransactionCase{"InsertPreparedBefore", "INSERT INTO lost_rows VALUES ('b')", true,
                                        goneWithTheSession},
                      // A COMMIT that was never sent has committed nothing.
                      InTransactionCase{"CommitPreparedAfter", "COMMIT", false, goneWithTheSession},
                      InTransactionCase{"CommitRun", "COMMIT", true, commitUnknown},
                      InTransactionCase{"EndRun", "/* done */ end", true, commitUnknown}),
    [](const auto& info) { return info.param.name; });

} // namespace
