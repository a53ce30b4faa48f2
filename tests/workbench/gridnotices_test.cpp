// The server's notices through the real window on PostgreSQL: after a
// statement without a result, above a result's count (a function that warns
// for each of 100,000 rows keeps its first thousand), after a failure, in the
// grid's description too; and what the window says when the connection was
// lost inside the user's transaction.

#include "pgdefinitiontext.h"

#include "db/connection/query.h"
#include "db/widgets/dbgrid.h"
#include "db/widgets/gridnotice.h"
#include "ui/Unit1.h"

#include "../db/querytesting.h"
#include "../faults/watchdog.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <chrono>

using namespace testing_db;
using namespace testing_query;

namespace {

const QString password = QString::fromUtf8(PgServer::password);

// Each test starts with an empty table and a window connected through its own dialogs; run()
// clicks a statement through and news() reads what the grid then says about it.
class GridNotices : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An earlier test leaves its table behind, hence the drop. The ownership goes to the user
        // the window logs in as, so that its inserts are allowed.
        server().exec("DROP TABLE IF EXISTS kept; CREATE TABLE kept(v text); ALTER TABLE kept OWNER TO "
                      + std::string(PgServer::user));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The answers are queued before the click because the dialogs open while the click is
        // being handled: first the file, then the login.
        DialogAnswers answers;
        answers.then(chooseFile(dir.filePath(QStringLiteral("any.db")))).then(answerLogin(std::nullopt, password));
        QTest::mouseClick(window.OpenBtn, Qt::LeftButton);
        ASSERT_TRUE(window.MainDB->connected());
    }

    // Runs text with a click; the error box's text when one is expected.
    // A login asked for before it is answered with the password.
    QString run(const QString& text, bool box = false, LoginShown* login = nullptr)
    {
        // Stays empty unless closeErrorBox fills it in, so callers compare with QString() when
        // they expect no box.
        QString shown;
        DialogAnswers answers;
        // The login is queued ahead of the error box: a reconnect asks for it before the statement
        // can run and fail.
        if (login)
            answers.then(answerLogin(std::nullopt, password, true, login));
        if (box)
            answers.then(closeErrorBox(&shown));
        window.Memo1->setPlainText(text);
        QTest::mouseClick(window.RunBtn, Qt::LeftButton);
        return shown;
    }

    QStringList news() const { return window.DBGrid1->findChild<GridNotice*>()->lines(); }

    TempDir dir;
    // Members are built in declaration order, so the engine definition is there before the window
    // and outlives it.
    EngineConfig config{postgresDefinition()};
    TMainFrm window;
    testing_faults::Watchdog watchdog{::testing::UnitTest::GetInstance()->current_test_info()->name(),
                                      std::chrono::seconds(120)};
};

// The lines after the first, which says what happened and in how long.
QStringList afterFirst(const QStringList& news, const QString& first)
{
    // ASSERT cannot be used in a function that returns a value; the early return below keeps
    // first() from being called on an empty list.
    EXPECT_FALSE(news.isEmpty());
    if (news.isEmpty())
        return {};
    // Matches "выполнено за 12 мс" as well as "выполнено за 1,5 с". The text of first goes into
    // the pattern unescaped, so it must hold no special characters.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1 \\d+(,\\d)? (мс|с)$").arg(first)).match(news.first()).hasMatch())
        << news.first().toStdString();
    return news.mid(1);
}

TEST_F(GridNotices, OfADoBlockFollowWhatItDid)
{
    // A DO block returns no result, so its notices come after the line with the time, in the order
    // raised; PL/pgSQL puts the 2 in place of the %.
    EXPECT_EQ(run(QStringLiteral("DO $$ BEGIN RAISE NOTICE 'one'; RAISE WARNING 'two %', 2; RAISE INFO 'three'; END $$")),
              QString());
    const QStringList notices{QStringLiteral("NOTICE: one"), QStringLiteral("WARNING: two 2"), QStringLiteral("INFO: three")};
    EXPECT_EQ(afterFirst(news(), QStringLiteral("выполнено за")), notices);
    EXPECT_TRUE(window.DBGrid1->accessibleDescription().endsWith(notices.join(u'\n')))
        << window.DBGrid1->accessibleDescription().toStdString();

    // A statement that raises nothing must leave an empty list, or the block's three notices were
    // carried over.
    EXPECT_EQ(run(QStringLiteral("INSERT INTO kept VALUES ('x')")), QString());
    EXPECT_EQ(afterFirst(news(), QStringLiteral("вставлена 1 строка за")), QStringList()) << "each statement its own";
}

TEST_F(GridNotices, OfAFunctionCalledPerRowAreTheFirstThousandAndACount)
{
    server().exec("CREATE OR REPLACE FUNCTION warned(i int) RETURNS int LANGUAGE plpgsql AS "
                  "$$ BEGIN RAISE WARNING 'row %', i; RETURN i; END $$");
    EXPECT_EQ(run(QStringLiteral("SELECT warned(g) FROM generate_series(1, 100000) g")), QString());
    QTest::keyClick(window.DBGrid1, Qt::Key_End, Qt::ControlModifier); // waits for the reading's end
    // Kept and dropped together make the 100,000 warnings: 1,000 + 99,000.
    const StatementNotices notices = window.Query1->notices();
    EXPECT_EQ(notices.kept.size(), 1000);
    EXPECT_EQ(notices.dropped, 99000);

    const QStringList lines = news();
    // At least one notice, the "и ещё" line and the count; with fewer, the indexes below would be
    // out of range.
    ASSERT_GE(lines.size(), 3);
    // How many notices fit is left to the grid. With 12 lines, 10 are notices and the next must
    // say 99 990: the remainder is taken from all the warnings, not from the thousand kept.
    const int shown = int(lines.size()) - 2; // the notices before "and N more" and the count
    for (int i = 0; i < shown; ++i)
        EXPECT_EQ(lines[i], QStringLiteral("WARNING: row %1").arg(i + 1));
    EXPECT_EQ(lines[shown], QStringLiteral("и ещё %1").arg(QLocale(QLocale::Russian).toString(100000 - shown)));
    // The character between the digit groups may differ, so two spellings are accepted.
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("100 000 строк")) || lines.last().startsWith(QStringLiteral("100\u00a0000 строк")))
        << lines.last().toStdString();
    // The line break ends the number; without it "row 10" would match too.
    EXPECT_TRUE(window.DBGrid1->accessibleDescription().contains(QStringLiteral("WARNING: row 1\n")));
}

TEST_F(GridNotices, OfAFailingStatementFollowTheFailure)
{
    // The exception ends the block, yet the notice raised before it must still reach the grid,
    // below the line that tells of the failure.
    EXPECT_EQ(run(QStringLiteral("DO $$ BEGIN RAISE NOTICE 'before'; RAISE EXCEPTION 'broken'; END $$"), true),
              QStringLiteral("broken."));
    EXPECT_EQ(afterFirst(news(), QStringLiteral("ошибка через")), QStringList{QStringLiteral("NOTICE: before")});
}

const QString newSession = QStringLiteral("новое соединение: транзакция и настройки сеанса потеряны");
// The end of the error text; the server's or the client library's own reason stands before it and
// is not compared.
const QString transactionGone = QStringLiteral("; the transaction that was open is gone (the server rolls it back)");

struct EndCase {
    const char* name;
    const char* statement; // ends the transaction that was lost
};

class LostTransaction : public GridNotices, public ::testing::WithParamInterface<EndCase> {};

TEST_P(LostTransaction, IsSaidByTheFailureTheNewSessionAndItsEnd)
{
    // BEGIN leaves a transaction open across clicks, so 'a' is uncommitted when the server stops.
    // The search_path is a session setting whose loss can be seen afterwards.
    EXPECT_EQ(run(QStringLiteral("BEGIN")), QString());
    EXPECT_EQ(run(QStringLiteral("INSERT INTO kept VALUES ('a')")), QString());
    EXPECT_EQ(run(QStringLiteral("SET search_path = nowhere")), QString());
    // The server is up again before the next click, so that statement fails for the broken
    // connection and not for want of a server.
    server().stop();
    server().start();

    const QString lost = run(QStringLiteral("INSERT INTO kept VALUES ('b')"), true);
    EXPECT_TRUE(lost.startsWith(QStringLiteral("the connection to the PostgreSQL server was lost: "))) << lost.toStdString();
    EXPECT_TRUE(lost.endsWith(transactionGone)) << lost.toStdString();

    // The next statement connects again, asking for the login as at the first connect.
    LoginShown login;
    EXPECT_EQ(run(QStringLiteral("SHOW search_path"), false, &login), QString());
    EXPECT_EQ(login.userName, QString::fromUtf8(PgServer::user));
    // The count's line holds a varying time, so it is compared with itself; what is tested is that
    // there are two lines and the first is the message.
    EXPECT_EQ(news(), (QStringList{newSession, news().last()})) << "once, above the result's count";
    EXPECT_EQ(rows(*window.DBGrid1->model()), QList<QStringList>{{QStringLiteral("\"$user\", public")}})
        << "the session's settings are gone";

    // Unqualified, kept would not be found with the old search_path. Outside a transaction this
    // insert commits at once.
    EXPECT_EQ(run(QStringLiteral("INSERT INTO kept VALUES ('c')")), QString());
    EXPECT_EQ(afterFirst(news(), QStringLiteral("вставлена 1 строка за")), QStringList()) << "said once";

    // PostgreSQL answers a COMMIT or ROLLBACK outside a transaction with a mere warning, which
    // would let the user believe 'a' was dealt with as asked. The window makes the first one fail
    // instead; the second goes through.
    EXPECT_EQ(run(QString::fromLatin1(GetParam().statement), true),
              QStringLiteral("Query1: new connection: transaction and session settings lost."));
    EXPECT_EQ(run(QString::fromLatin1(GetParam().statement)), QString()) << "only the lost transaction's end fails";
    // 'a' went with its transaction and 'b' met the broken connection, which leaves the row of the
    // new session.
    EXPECT_EQ(server().queryValue("SELECT string_agg(v, ',' ORDER BY v) FROM kept"), "c");
}

// In PostgreSQL END is another word for COMMIT; in small letters it also tests that case does not
// matter. The names become part of the test names.
INSTANTIATE_TEST_SUITE_P(Ends, LostTransaction,
                         ::testing::Values(EndCase{"Commit", "COMMIT"}, EndCase{"Rollback", "ROLLBACK"},
                                           EndCase{"End", "end"}),
                         [](const auto& info) { return info.param.name; });

} // namespace
