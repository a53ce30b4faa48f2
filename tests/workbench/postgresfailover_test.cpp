// A failover seen through the window: the definition names a standby first
// and a primary second and asks for a server that takes writes. Once the
// standby is promoted and the old primary is gone, one statement fails
// saying the connection was lost, and the next one logs in again and runs
// on the new primary; a transaction open at the failover is said to be
// gone, by the failure and by the new session's first line.

#include "pgserver.h"

#include "db/connection/database.h"
#include "db/widgets/dbgrid.h"
#include "db/widgets/gridnotice.h"
#include "ui/Unit1.h"

#include "editortesting.h"

#include <QPushButton>

#include <string>

using namespace testing_db;
using namespace testing_editor;

namespace {

QByteArray clusterDefinition(const PgServer& standby, const PgServer& primary)
{
    return QByteArray("[DATA1]\nDRIVER = POSTGRESQL\nSERVER NAME = 127.0.0.1,127.0.0.1\nPORT = ")
        + QByteArray::number(standby.port()) + "," + QByteArray::number(primary.port())
        + "\nTARGET SESSION ATTRS = read-write\nDATABASE NAME = " + PgServer::database
        + "\nUSER NAME = " + PgServer::user + "\n";
}

// Waits for the standby to replay what the primary wrote: it counts rows,
// up to a bound that only a broken stream reaches.
bool replayed(PgServer& standby, const std::string& count)
{
    for (int i = 0; i < 600; ++i) {
        if (standby.queryValue("SELECT count(*) FROM written") == count)
            return true;
        QTest::qWait(50);
    }
    return false;
}

class PostgresFailover : public ::testing::TestWithParam<bool> {};

TEST_P(PostgresFailover, OneStatementFailsAndTheNextRunsOnTheNewPrimary)
{
    const bool inTransaction = GetParam();
    PgServer primary;
    primary.exec("CREATE TABLE written (who text); ALTER TABLE written OWNER TO " + std::string(PgServer::user));
    PgServer standby(PgServer::StandbyOf{primary});
    EngineConfig config(clusterDefinition(standby, primary));
    TempDir dir;
    TMainFrm window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    {
        DialogAnswers answers;
        answers.then(chooseFile(dir.filePath(QStringLiteral("any.db"))))
            .then(answerLogin(std::nullopt, QString::fromUtf8(PgServer::password)));
        window.OpenBtn->click();
    }
    ASSERT_TRUE(window.MainDB->connected());

    // The standby comes first, yet the write goes to the primary.
    EXPECT_EQ(runText(window, QStringLiteral("INSERT INTO written VALUES ('before')"), false), QString());
    EXPECT_EQ(primary.queryValue("SELECT string_agg(who, ',') FROM written"), "before");
    ASSERT_TRUE(replayed(standby, "1"));
    if (inTransaction) {
        EXPECT_EQ(runText(window, QStringLiteral("BEGIN"), false), QString());
        EXPECT_EQ(runText(window, QStringLiteral("INSERT INTO written VALUES ('pending')"), false), QString());
    }

    standby.promote();
    primary.stop();

    const QString lost = runText(window, QStringLiteral("INSERT INTO written VALUES ('lost')"), true);
    EXPECT_TRUE(lost.startsWith(QStringLiteral("the connection to the PostgreSQL server was lost: ")))
        << lost.toStdString();
    EXPECT_EQ(lost.endsWith(QStringLiteral("; the transaction that was open is gone (the server rolls it back)")),
              inTransaction)
        << lost.toStdString();

    // The next statement connects again, the login asked with the user name filled in.
    LoginShown shown;
    {
        window.Memo1->setPlainText(QStringLiteral("INSERT INTO written VALUES ('after')"));
        DialogAnswers answers;
        answers.then(answerLogin(std::nullopt, QString::fromUtf8(PgServer::password), true, &shown));
        window.RunBtn->click();
    }
    EXPECT_EQ(shown.userName, QString::fromUtf8(PgServer::user));
    EXPECT_TRUE(window.MainDB->connected());
    const QStringList news = window.DBGrid1->findChild<GridNotice*>()->lines();
    EXPECT_EQ(news.count(QStringLiteral("новое соединение: транзакция и настройки сеанса потеряны")), inTransaction ? 1 : 0)
        << news.join(u'|').toStdString();
    EXPECT_EQ(standby.queryValue("SELECT string_agg(who, ',' ORDER BY who) FROM written"), "after,before");
    EXPECT_EQ(standby.queryValue("SELECT pg_is_in_recovery()::text"), "false");
}

INSTANTIATE_TEST_SUITE_P(Statements, PostgresFailover, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "inATransaction" : "inAutocommit"; });

} // namespace
