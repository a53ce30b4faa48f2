// The login exchange of the connection against the real PostgreSQL server,
// answering the real "Database Login" dialog.

#include "db/connection/database.h"
#include "db/connection/databaseerror.h"
#include "db/connection/loginprompt.h"

#include "engine/connection.h"
#include "engine/cursor.h"
#include "engine/error.h"
#include "engine/rowbatch.h"
#include "engine/statement.h"

#include "databasetesting.h"
#include "pgdefinitiontext.h"

using namespace testing_db;

namespace {

std::string currentUser(TDatabase& database)
{
    auto cursor = database.connection().prepare("SELECT current_user")->open();
    engine::RowBatch batch(1);
    cursor->fetch(batch, 1);
    EXPECT_EQ(batch.rowCount(), 1u);
    return batch.empty() ? std::string() : std::string(batch.value(0, 0).bytes);
}

const QString password = QString::fromUtf8(PgServer::password);

// Takes away the program's login prompt for as long as it lives.
class NoLoginPrompt {
public:
    NoLoginPrompt() : before_(loginprompt::install(nullptr)) {}
    ~NoLoginPrompt() { loginprompt::install(std::move(before_)); }
    NoLoginPrompt(const NoLoginPrompt&) = delete;
    NoLoginPrompt& operator=(const NoLoginPrompt&) = delete;

private:
    loginprompt::Ask before_;
};

class DatabaseLogin : public testing::Test {
protected:
    DatabaseLogin()
    {
        db.setObjectName("MainDB");
        db.setAliasName("DATA1");
        db.setDatabaseName("DATA1");
    }

    // Connects and returns the failure's message, or fails the test.
    DatabaseError connectFailure()
    {
        try {
            db.setConnected(true);
        } catch (const DatabaseError& e) {
            return e;
        }
        ADD_FAILURE() << "connected although it should have failed";
        return DatabaseError("");
    }

    int loginsAsked() const { return int(answers.seen().count("Database Login")); }

    EngineConfig config{postgresDefinition()};
    DialogAnswers answers;
    TDatabase db;
};

TEST_F(DatabaseLogin, RightPasswordConnectsAndStoresOnlyTheUserName)
{
    LoginShown shown;
    answers.then(answerLogin(std::nullopt, password, true, &shown));
    db.setConnected(true);

    ASSERT_TRUE(db.connected());
    EXPECT_EQ(shown.title, "Database Login");
    EXPECT_EQ(shown.databaseName, "DATA1");
    EXPECT_EQ(shown.userName, "tarnwick") << "offered from the definition";
    EXPECT_EQ(currentUser(db), "tarnwick");
    EXPECT_EQ(db.params(), QStringList{"USER NAME=tarnwick"});
}

TEST_F(DatabaseLogin, WrongPasswordFailsWithTheServersText)
{
    answers.then(answerLogin(std::nullopt, "not-the-password"));
    const DatabaseError failure = connectFailure();
    EXPECT_EQ(failure.componentName(), "");
    EXPECT_TRUE(failure.text().endsWith("FATAL:  password authentication failed for user \"tarnwick\""))
        << failure.text().toStdString();
    EXPECT_FALSE(db.connected());
}

TEST_F(DatabaseLogin, CancelFailsAndKeepsTheDefinitionsUserNameLine)
{
    db.addParam("path=/tmp/");
    answers.then(cancelLogin());
    const DatabaseError failure = connectFailure();
    EXPECT_EQ(failure.message(), "Cannot connect to database 'DATA1'");
    EXPECT_EQ(failure.componentName(), "");
    EXPECT_FALSE(db.connected());
    EXPECT_EQ(db.params(), (QStringList{"path=/tmp/", "USER NAME=tarnwick"}));
}

TEST_F(DatabaseLogin, UserNameInTheParamsIsOfferedInsteadOfTheDefinitions)
{
    server().exec("CREATE ROLE offered LOGIN PASSWORD 'offered-pw'");
    db.setParams({"user name=offered"});
    LoginShown shown;
    answers.then(answerLogin(std::nullopt, "offered-pw", true, &shown));
    db.setConnected(true);
    EXPECT_EQ(shown.userName, "offered");
    EXPECT_EQ(currentUser(db), "offered");
    EXPECT_EQ(db.params(), QStringList{"USER NAME=offered"});
}

TEST_F(DatabaseLogin, TypedUserNameIsStoredAndUsed)
{
    server().exec("CREATE ROLE typed LOGIN PASSWORD 'typed-pw'");
    db.setParams({"path=/tmp/"});
    answers.then(answerLogin(QString("typed"), "typed-pw"));
    db.setConnected(true);
    EXPECT_EQ(currentUser(db), "typed");
    EXPECT_EQ(db.params(), (QStringList{"path=/tmp/", "USER NAME=typed"}));
}

TEST_F(DatabaseLogin, BlankUserNameRemovesTheLine)
{
    db.setParams({"path=/tmp/", "USER NAME=someone"});
    answers.then(answerLogin(QString(""), password));
    db.setConnected(true);
    EXPECT_EQ(db.params(), QStringList{"path=/tmp/"});
    EXPECT_EQ(currentUser(db), "tarnwick") << "the definition's user name is used";
}

TEST_F(DatabaseLogin, AsksAgainOnEveryConnect)
{
    server().exec("CREATE ROLE again LOGIN PASSWORD 'again-pw'");
    LoginShown second;
    answers.then(answerLogin(QString("again"), "again-pw"))
        .then(answerLogin(std::nullopt, "again-pw", true, &second));
    db.setConnected(true);
    db.setConnected(false);
    db.setConnected(true);
    EXPECT_EQ(loginsAsked(), 2);
    EXPECT_EQ(second.userName, "again") << "the stored user name is offered";
    EXPECT_EQ(currentUser(db), "again");
}

TEST_F(DatabaseLogin, WithoutTheLoginPromptNothingIsAsked)
{
    db.setLoginPrompt(false);
    const DatabaseError failure = connectFailure();
    EXPECT_TRUE(failure.text().endsWith("fe_sendauth: no password supplied")) << failure.text().toStdString();
    EXPECT_EQ(loginsAsked(), 0);
    EXPECT_TRUE(db.params().isEmpty());
}

TEST_F(DatabaseLogin, WithoutAnInstalledPromptTheLoginFailsAsCancelled)
{
    const NoLoginPrompt none;
    const DatabaseError failure = connectFailure();
    EXPECT_EQ(failure.message(), "Cannot connect to database 'DATA1'");
    EXPECT_EQ(loginsAsked(), 0);
    EXPECT_FALSE(db.connected());
}

TEST_F(DatabaseLogin, ServerThatIsDownFailsAfterTheLogin)
{
    config.write(postgresDefinition().replace(QByteArray::number(server().port()),
                                              server().port() == 1 ? "2" : "1"));
    answers.then(answerLogin(std::nullopt, password));
    const DatabaseError failure = connectFailure();
    EXPECT_EQ(failure.componentName(), "");
    EXPECT_TRUE(failure.text().contains("DATA1")) << failure.text().toStdString();
    EXPECT_FALSE(db.connected());
}

TEST_F(DatabaseLogin, ConnectionLostToTheServerCanBeOpenedAgain)
{
    answers.then(answerLogin(std::nullopt, password));
    db.setConnected(true);
    ASSERT_TRUE(db.connected());

    server().stop();
    EXPECT_THROW(db.runOnConnection([&] { db.connection().prepare("SELECT 1")->execute(); }, &db),
                 DatabaseError);
    server().start();
    EXPECT_FALSE(db.connected()) << "the engine marked the connection lost";
    db.setParams({"path=/tmp/"});
    EXPECT_EQ(db.params(), QStringList{"path=/tmp/"}) << "a lost connection no longer guards the list";

    answers.then(answerLogin(QString("tarnwick"), password));
    db.setConnected(true);
    EXPECT_EQ(currentUser(db), "tarnwick");
    EXPECT_EQ(loginsAsked(), 2);
}

} // namespace
