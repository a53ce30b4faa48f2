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
}

} // namespace
