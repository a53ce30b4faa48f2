// The connection component against real SQLite directories, with an engine
// configuration written by each test.

#include "db/connection/database.h"
#include "db/connection/databaseerror.h"
#include "db/connection/query.h"

#include "engine/connection.h"
#include "engine/cursor.h"
#include "engine/rowbatch.h"
#include "engine/statement.h"

#include "databasetesting.h"

using namespace testing_db;

namespace {

// The connection as the main window configures it.
class MainDatabase : public TDatabase {
public:
    MainDatabase()
    {
        setObjectName("MainDB");
        setAliasName("DATA1");
        setDatabaseName("DATA1");
    }
};

std::int64_t countRows(TDatabase& database, const char* table)
{
    auto statement = database.connection().prepare(std::string("SELECT count(*) FROM ") + table);
    auto cursor = statement->open();
    engine::RowBatch batch(1);
    cursor->fetch(batch, 1);
    EXPECT_EQ(batch.rowCount(), 1u);
    return batch.value(0, 0).integer;
}

class DatabaseTest : public testing::Test {
protected:
    EngineConfig config{sqliteDefinition()};
    DialogAnswers noDialogs; // a SQLite definition never asks for a login
    ShopDirectory shop;
    MainDatabase db;
};

TEST_F(DatabaseTest, ConnectsToThePathLineAndDisconnects)
{
    db.addParam("path=" + shop.path());
    db.setConnected(true);
    ASSERT_TRUE(db.connected());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(countRows(db, "t"), 3);

    db.setConnected(false);
    EXPECT_FALSE(db.connected());
    EXPECT_EQ(db.params(), QStringList{"path=" + shop.path()});
}

TEST_F(DatabaseTest, ConnectingTwiceAndDisconnectingTwiceAreHarmless)
{
    db.setConnected(false);
    db.addParam("path=" + shop.path());
    db.setConnected(true);
    engine::Connection* first = &db.connection();
    db.setConnected(true);
    EXPECT_EQ(&db.connection(), first) << "an open connection is kept";
    db.setConnected(false);
    db.setConnected(false);
    EXPECT_FALSE(db.connected());
}

TEST_F(DatabaseTest, ConnectionWhileDisconnectedIsRefusedByTheComponent)
{
    try {
        db.connection();
        FAIL() << "no error";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.componentName(), "MainDB");
    }
}

struct ParamsChange {
    const char* name;
    std::function<void(TDatabase&)> change;
};

class ParamsWhileConnected : public DatabaseTest, public testing::WithParamInterface<ParamsChange> {};

TEST_P(ParamsWhileConnected, AreRefusedWithTheComponentsName)
{
    const QStringList lines{"path=" + shop.path()};
    db.setParams(lines);
    db.setConnected(true);
    try {
        GetParam().change(db);
        FAIL() << "no error";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.message(), "MainDB: Cannot perform this operation on an open database");
    }
    EXPECT_EQ(db.params(), lines);
    EXPECT_TRUE(db.connected());

    db.setConnected(false);
    GetParam().change(db);
    EXPECT_NE(db.params(), lines) << "allowed once disconnected";
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ParamsWhileConnected,
    testing::Values(ParamsChange{"Clear", [](TDatabase& d) { d.clearParams(); }},
                    ParamsChange{"Add", [](TDatabase& d) { d.addParam("path=/tmp/"); }},
                    ParamsChange{"Set", [](TDatabase& d) { d.setParams({"path=/tmp/"}); }}),
    [](const testing::TestParamInfo<ParamsChange>& info) { return std::string(info.param.name); });

TEST_F(DatabaseTest, FailingConnectLeavesItDisconnectedWithTheNewPathLine)
{
    db.addParam("path=" + shop.path());
    db.setConnected(true);
    db.setConnected(false);
    db.clearParams();
    const QString missing = shop.path() + "missing/";
    db.addParam("path=" + missing);
    try {
        db.setConnected(true);
        FAIL() << "no error";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.componentName(), "") << "engine failures carry no component";
        EXPECT_TRUE(e.text().contains(missing)) << e.text().toStdString();
    }
    EXPECT_FALSE(db.connected());
    EXPECT_EQ(db.params(), QStringList{"path=" + missing});
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the wait cursor is gone after a failure";
}

TEST_F(DatabaseTest, MissingDefinitionFailsWithTheEnginesText)
{
    config.write("[OTHER]\nDRIVER = SQLITE\nPATH = /tmp\n");
    db.addParam("path=" + shop.path());
    try {
        db.setConnected(true);
        FAIL() << "no error";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.componentName(), "");
        EXPECT_TRUE(e.text().contains("DATA1")) << e.text().toStdString();
    }
    EXPECT_FALSE(db.connected());
}

TEST_F(DatabaseTest, ConfigurationIsReadAfreshOnEveryConnect)
{
    config.write("[OTHER]\nDRIVER = SQLITE\nPATH = /tmp\n");
    db.addParam("path=" + shop.path());
    EXPECT_THROW(db.setConnected(true), DatabaseError);
    config.write(sqliteDefinition());
    db.setConnected(true);
    EXPECT_TRUE(db.connected());
}

TEST_F(DatabaseTest, FindsTheDefinitionByDatabaseNameWhenNoAliasIsSet)
{
    db.setAliasName("");
    db.setDatabaseName("data1");
    db.addParam("path=" + shop.path());
    db.setConnected(true);
    EXPECT_EQ(countRows(db, "t"), 3);
}

struct MergeCase {
    const char* name;
    QStringList lines; // "<dir>" stands for the shop directory
    bool connects;
};

class ParamsMerge : public DatabaseTest, public testing::WithParamInterface<MergeCase> {};

TEST_P(ParamsMerge, LinesReplaceOnlyTheDefinitionsOwnParameters)
{
    QStringList lines = GetParam().lines;
    lines.replaceInStrings("<dir>", shop.path());
    db.setParams(lines);
    if (GetParam().connects) {
        db.setConnected(true);
        EXPECT_EQ(countRows(db, "t"), 3);
    } else {
        EXPECT_THROW(db.setConnected(true), DatabaseError) << "the configured path does not exist";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParamsMerge,
    testing::Values(MergeCase{"PathLine", {"path=<dir>"}, true},
                    MergeCase{"NameInCapitals", {"PATH=<dir>"}, true},
                    MergeCase{"UnknownNameChangesNothing", {"colour=red", "path=<dir>"}, true},
                    MergeCase{"LineWithoutEqualsSignIsIgnored", {"path", "path=<dir>"}, true},
                    MergeCase{"FirstLineOfANameCounts", {"path=<dir>", "path=/nonexistent/"}, true},
                    MergeCase{"NoLinesKeepTheConfiguredPath", {}, false},
                    MergeCase{"OnlyUnknownNames", {"colour=<dir>"}, false},
                    MergeCase{"BlankAroundNameIsPartOfIt", {"path =<dir>"}, false}),
    [](const testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

TEST_F(DatabaseTest, ValueIsSplitAtTheFirstEqualsSignOnly)
{
    TempDir parent;
    const QString odd = parent.folder() + "/a=b/";
    ASSERT_TRUE(QDir().mkpath(odd));
    makeSqliteFile(odd + "x.db", "CREATE TABLE u(y); INSERT INTO u VALUES (1);");
    db.addParam("path=" + odd);
    db.setConnected(true);
    EXPECT_EQ(countRows(db, "u"), 1);
}

TEST_F(DatabaseTest, DisconnectClosesEveryQueryThatWorksThroughIt)
{
    db.addParam("path=" + shop.path());
    TQuery first;
    TQuery second;
    for (TQuery* query : {&first, &second}) {
        query->setDatabaseName("Data1");
        query->setSqlText("SELECT x FROM t");
        query->open();
        ASSERT_TRUE(query->active());
    }
    EXPECT_TRUE(db.connected()) << "the query connected the database";

    db.setConnected(false);
    EXPECT_FALSE(first.active());
    EXPECT_FALSE(second.active());
}

TEST_F(DatabaseTest, DestroyingTheDatabaseClosesItsQueries)
{
    TQuery query;
    {
        MainDatabase other;
        other.setDatabaseName("OTHER1");
        other.setAliasName("DATA1");
        other.addParam("path=" + shop.path());
        query.setDatabaseName("OTHER1");
        query.setSqlText("SELECT x FROM t");
        query.open();
        ASSERT_TRUE(query.active());
    }
    EXPECT_FALSE(query.active());
}

TEST(DatabaseFind, SearchesTheDefaultSessionWithoutRegardToCase)
{
    EXPECT_EQ(TDatabase::find("DATA1"), nullptr);
    {
        MainDatabase db;
        EXPECT_EQ(TDatabase::find("DATA1"), &db);
        EXPECT_EQ(TDatabase::find("data1"), &db);
        EXPECT_EQ(TDatabase::find("DATA2"), nullptr);
        EXPECT_EQ(TDatabase::find(""), nullptr);

        db.setSessionName("Other");
        EXPECT_EQ(TDatabase::find("DATA1"), nullptr) << "only the default session is searched";
        db.setSessionName("default");
        EXPECT_EQ(TDatabase::find("DATA1"), &db);
    }
    EXPECT_EQ(TDatabase::find("DATA1"), nullptr) << "a destroyed database leaves the session";
}

TEST(DatabaseDefaults, AsTheWindowRelies)
{
    TDatabase db;
    EXPECT_EQ(db.sessionName(), "Default");
    EXPECT_TRUE(db.loginPrompt());
    EXPECT_TRUE(db.params().isEmpty());
    EXPECT_FALSE(db.connected());
}

} // namespace
