// Faults of a PostgreSQL server under the real window: the server stopped
// between statements, while a result streams and while a write runs; a
// wrong password; statements the server cancels. Each ends in a clear
// failure; a lost connection is marked closed, and the next run connects
// again (asking for the login, as every connect does). What committed stays
// committed, what did not is not there.

#include "faulttesting.h"
#include "pgdefinitiontext.h"
#include "tempdir.h"
#include "watchdog.h"

#include "db/connection/database.h"
#include "db/widgets/dbgrid.h"
#include "db/results/gridmodel.h"
#include "ui/Unit1.h"

#include "../db/querytesting.h"

#include <QPushButton>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

using namespace testing_db;
using namespace testing_faults;
using namespace testing_query;

namespace {

const QString password = QString::fromUtf8(PgServer::password);

// libpq either reads the server's farewell or finds the socket closed,
// depending on timing; both follow the same words.
void expectLost(const QString& message)
{
    const QString lost = QStringLiteral("the connection to the PostgreSQL server was lost: ");
    EXPECT_TRUE(message == lost + "terminating connection due to administrator command."
                || message.startsWith(lost + "server closed the connection unexpectedly"))
        << message.toStdString();
}

// Waits until a statement of the test role whose text contains fragment is
// running on the server, then does what is asked to it from another session.
void whenRunning(const std::string& fragment, const std::function<void()>& action)
{
    const std::string running = "SELECT count(*) FROM pg_stat_activity WHERE usename = '"
        + std::string(PgServer::user) + "' AND state = 'active' AND query LIKE '%" + fragment + "%'";
    for (int attempt = 0; attempt < 2000; ++attempt) {
        if (server().queryValue(running) != "0") {
            action();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "the statement with '" << fragment << "' never ran";
}

class PostgresFaults : public ::testing::Test {
protected:
    PostgresFaults() : config(postgresDefinition())
    {
        server().exec("DROP TABLE IF EXISTS t; CREATE TABLE t(id integer PRIMARY KEY, name text);"
                      "INSERT INTO t VALUES (1, 'tea'), (2, 'milk'), (3, 'bread');"
                      "ALTER TABLE t OWNER TO " + std::string(PgServer::user));
    }
    void TearDown() override
    {
        window.reset();
        if (!server().running())
            server().start();
        server().exec("ALTER ROLE " + std::string(PgServer::user) + " RESET statement_timeout");
    }

    // Chooses a file in the dialog and answers the login with pass.
    QString select(const QString& pass)
    {
        return selectDatabase(*window, dir.filePath(QStringLiteral("any.db")), pass);
    }
    // Runs text; answers the login with pass when one is expected.
    QString run(const QString& text, std::optional<QString> pass = std::nullopt)
    {
        return runStatement(*window, text, pass);
    }
    QList<QStringList> shown() const { return rows(*window->DBGrid1->model()); }
    std::string onServer(const std::string& sql) { return server().queryValue(sql); }

    // After the connection was lost: the server back, and the next run
    // connects again, asking for the login.
    void expectReconnects()
    {
        EXPECT_FALSE(window->MainDB->connected());
        if (!server().running())
            server().start();
        EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM t"), password), QString());
        EXPECT_TRUE(window->MainDB->connected());
        EXPECT_EQ(shown(), QList<QStringList>{{QString::fromStdString(onServer("SELECT count(*) FROM t"))}});
    }

    TempDir dir;
    EngineConfig config;
    std::unique_ptr<TMainFrm> window = std::make_unique<TMainFrm>();
    Watchdog watchdog{::testing::UnitTest::GetInstance()->current_test_info()->name(),
                      std::chrono::seconds(120)};
};

TEST_F(PostgresFaults, ServerStoppedBetweenTwoStatements)
{
    ASSERT_EQ(select(password), QString());
    EXPECT_EQ(run(QStringLiteral("SELECT name FROM t ORDER BY id")), QString());
    EXPECT_EQ(shown(), (QList<QStringList>{{"tea"}, {"milk"}, {"bread"}}));

    server().stop();
    expectLost(run(QStringLiteral("SELECT count(*) FROM t")));
    EXPECT_EQ(shown(), QList<QStringList>());
    expectReconnects();
}

TEST_F(PostgresFaults, ServerStoppedWhileAResultStreams)
{
    ASSERT_EQ(select(password), QString());
    // Rows come slowly (a minute for all), so the server stops while they stream.
    ASSERT_EQ(run(QStringLiteral("SELECT g, pg_sleep(0.0005) AS pause FROM generate_series(1, 120000) g")), QString());
    GridModel& grid = *window->DBGrid1->gridModel();
    const int rowsShown = grid.rowCount();
    ASSERT_GT(rowsShown, 0);
    ASSERT_TRUE(grid.canFetchMore(QModelIndex()));

    server().stop();
    expectLost(failureOf([&] { window->DBGrid1->goToLastRow(); }));
    EXPECT_GE(grid.rowCount(), rowsShown);
    EXPECT_LT(grid.rowCount(), 120000);
    EXPECT_EQ(grid.index(rowsShown - 1, 0).data().toString(), QString::number(rowsShown));
    expectReconnects();
}

// The write runs in one statement, so it commits whole or not at all; the
// update before it committed and stays.
TEST_F(PostgresFaults, ServerStoppedWhileAWriteRuns)
{
    ASSERT_EQ(select(password), QString());
    ASSERT_EQ(run(QStringLiteral("UPDATE t SET name = 'paid' WHERE id = 1")), QString());

    std::thread stopper([] { whenRunning("generate_series(4, 40000000)", [] { server().stop(); }); });
    expectLost(run(QStringLiteral("INSERT INTO t SELECT g, 'x' FROM generate_series(4, 40000000) g")));
    stopper.join();

    expectReconnects();
    EXPECT_EQ(onServer("SELECT string_agg(name, ',' ORDER BY id) FROM t"), "paid,milk,bread");
}

TEST_F(PostgresFaults, WrongPassword)
{
    EXPECT_EQ(select(QStringLiteral("not-the-password")),
              "cannot connect to database 'DATA1': connection to server at \"127.0.0.1\", port "
                  + QString::number(server().port()) + " failed: FATAL:  password authentication "
                  "failed for user \"tarnwick\"");
    EXPECT_FALSE(window->MainDB->connected());
    EXPECT_FALSE(window->RunBtn->isEnabled());

    EXPECT_EQ(select(password), QString());
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM t")), QString());
    EXPECT_EQ(shown(), QList<QStringList>{{"3"}});
}

// The server cancels a write that runs too long: nothing of it is kept, and
// the connection goes on without a new login.
TEST_F(PostgresFaults, WriteCancelledByTheStatementTimeout)
{
    server().exec("ALTER ROLE " + std::string(PgServer::user) + " SET statement_timeout = '300ms'");
    ASSERT_EQ(select(password), QString());

    EXPECT_EQ(run(QStringLiteral("INSERT INTO t SELECT g, CAST(pg_sleep(0.2) AS text) FROM generate_series(4, 20) g")),
              "canceling statement due to statement timeout.");
    EXPECT_TRUE(window->MainDB->connected());
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM t")), QString());
    EXPECT_EQ(shown(), QList<QStringList>{{"3"}});
    EXPECT_EQ(onServer("SELECT count(*) FROM t"), "3");
}

TEST_F(PostgresFaults, StatementCancelledFromAnotherSession)
{
    ASSERT_EQ(select(password), QString());

    std::thread canceller([] {
        whenRunning("pg_sleep(30)", [] {
            server().exec("SELECT pg_cancel_backend(pid) FROM pg_stat_activity WHERE usename = '"
                          + std::string(PgServer::user) + "' AND query LIKE '%pg_sleep(30)%'");
        });
    });
    EXPECT_EQ(run(QStringLiteral("SELECT pg_sleep(30)")), "canceling statement due to user request.");
    canceller.join();

    EXPECT_TRUE(window->MainDB->connected());
    EXPECT_EQ(run(QStringLiteral("SELECT count(*) FROM t")), QString());
    EXPECT_EQ(shown(), QList<QStringList>{{"3"}});
}

// An administrator ends the session: the connection is lost like a stopped
// server's, while the server itself goes on.
TEST_F(PostgresFaults, SessionTerminatedByTheAdministrator)
{
    ASSERT_EQ(select(password), QString());
    server().exec("SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity WHERE usename = '"
                  + std::string(PgServer::user) + "'");
    expectLost(run(QStringLiteral("SELECT count(*) FROM t")));
    expectReconnects();
}

} // namespace
