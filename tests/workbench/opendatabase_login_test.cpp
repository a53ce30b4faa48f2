// "Открыть БД" through the real main window when DATA1 is a PostgreSQL
// definition with a user name: the login is asked on every connect.

#include "db/connection/database.h"
#include "db/connection/databaseerror.h"
#include "ui/Unit1.h"

#include "../db/databasetesting.h"
#include "pgdefinitiontext.h"

#include <QPushButton>

using namespace testing_db;

namespace {

const QString password = QString::fromUtf8(PgServer::password);

class OpenDatabaseLogin : public testing::Test {
protected:
    void SetUp() override
    {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void pressOpen() { QTest::mouseClick(window.OpenBtn, Qt::LeftButton); }
    int loginsAsked() const { return int(answers.seen().count("Database Login")); }

    EngineConfig config{postgresDefinition()};
    TempDir anyFolder;
    TMainFrm window;
    DialogAnswers answers;
};

TEST_F(OpenDatabaseLogin, SameDirectoryAgainAsksAgain)
{
    const QString file = anyFolder.filePath("orders.db");
    const QStringList expected{"path=" + anyFolder.folder() + "/", "USER NAME=tarnwick"};
    answers.then(chooseFile(file)).then(answerLogin(std::nullopt, password));
    pressOpen();
    ASSERT_TRUE(window.MainDB->connected());
    EXPECT_EQ(window.MainDB->params(), expected);
    EXPECT_TRUE(window.RunBtn->isEnabled());

    answers.then(chooseFile(file)).then(answerLogin(std::nullopt, password));
    pressOpen();
    EXPECT_TRUE(window.MainDB->connected());
    EXPECT_EQ(loginsAsked(), 2);
    EXPECT_EQ(window.MainDB->params(), expected) << "the path line replaced the list, then the login added its line";
}

TEST_F(OpenDatabaseLogin, CancelledLoginEndsTheCommandBeforeRunIsEnabled)
{
    QString shown;
    answers.then(chooseFile(anyFolder.filePath("orders.db"))).then(cancelLogin()).then(closeErrorBox(&shown));
    pressOpen();
    EXPECT_EQ(shown, "Cannot connect to database 'DATA1'");
    EXPECT_FALSE(window.MainDB->connected());
    EXPECT_EQ(window.MainDB->params(),
              (QStringList{"path=" + anyFolder.folder() + "/", "USER NAME=tarnwick"}));
    EXPECT_FALSE(window.RunBtn->isEnabled());
}

TEST_F(OpenDatabaseLogin, WrongPasswordAfterAGoodConnectLeavesRunEnabled)
{
    const QString file = anyFolder.filePath("orders.db");
    answers.then(chooseFile(file)).then(answerLogin(std::nullopt, password));
    pressOpen();
    ASSERT_TRUE(window.RunBtn->isEnabled());

    QString shown;
    answers.then(chooseFile(file)).then(answerLogin(std::nullopt, "wrong")).then(closeErrorBox(&shown));
    pressOpen();
    EXPECT_TRUE(shown.endsWith("password authentication failed for user \"tarnwick\"")) << shown.toStdString();
    EXPECT_FALSE(window.MainDB->connected());
    EXPECT_TRUE(window.RunBtn->isEnabled());
}

} // namespace
