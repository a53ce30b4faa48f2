#include "db/connection/database.h"
#include "db/connection/databaseerror.h"
#include "db/connection/query.h"
#include "engine/results/resultcache.h"
#include "engine/testseam/testseam.h"

#include "engine/engine.h"

#include "querytesting.h"

#include <QApplication>
#include <QSignalSpy>

#include <functional>

using namespace testing_query;

namespace {

enum class Action { Open, ExecSql };

class QueryTest : public ::testing::Test {
protected:
    // The failure's message as the user sees it, or "" when it ran.
    QString failureOf(const QString& text, Action run)
    {
        query.setSqlText(text);
        try {
            run == Action::Open ? query.open() : query.execSql();
        } catch (const DatabaseError& e) {
            return e.message();
        }
        return QString();
    }

    QString firstValue()
    {
        ResultCache* result = query.result();
        if (!result || result->rowCount() == 0)
            return QStringLiteral("<no row>");
        const engine::Value value = result->value(0, 0);
        return QString::fromUtf8(value.bytes.data(), qsizetype(value.bytes.size()));
    }

    QueryOnFolder data{"CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT);"
                       "INSERT INTO t VALUES (1, 'one'), (2, 'two'), (3, 'three');"};
    SqliteFolder& folder = data.folder;
    TDatabase& database = data.database;
    TQuery& query = data.query;
};

struct FailureCase {
    const char* name;
    QString text;
    Action run;
    QString message;
};

class QueryFailure : public QueryTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(QueryFailure, ConnectsFirstThenFailsBeforeAnythingRuns)
{
    const FailureCase& c = GetParam();
    ASSERT_FALSE(database.connected());
    const std::uint64_t executions = engine::testseam::executionCount();

    EXPECT_EQ(failureOf(c.text, c.run), c.message);

    EXPECT_TRUE(database.connected());
    EXPECT_FALSE(query.active());
    EXPECT_EQ(engine::testseam::executionCount(), executions);
    EXPECT_EQ(folder.scalar("SELECT count(*) FROM t"), 3);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the busy cursor must go with the failure";
}

INSTANTIATE_TEST_SUITE_P(Statements, QueryFailure, ::testing::Values(
    FailureCase{"EmptyTextOpened", "", Action::Open, "Query1: No SQL statement available"},
    FailureCase{"EmptyTextExecuted", "", Action::ExecSql, "Query1: No SQL statement available"},
    FailureCase{"MarkerInSelect", "SELECT * FROM t WHERE id = :id", Action::Open,
                "Query1: No value for parameter 'id'"},
    FailureCase{"MarkerInDelete", "DELETE FROM t WHERE :all IS NULL", Action::ExecSql,
                "Query1: No value for parameter 'all'"},
    FailureCase{"FirstMarkerIsNamed", "UPDATE t SET name = :name WHERE id = :id", Action::ExecSql,
                "Query1: No value for parameter 'name'"},
    FailureCase{"MarkerOnALaterLine", "SELECT *\nFROM t\nWHERE id = :id\n", Action::Open,
                "Query1: No value for parameter 'id'"},
    FailureCase{"EmptyMarkerName", "DELETE FROM t WHERE : IS NULL", Action::ExecSql,
                "Query1: No value for parameter ''"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QueryTest, EngineErrorsCarryNoComponentName)
{
    query.setSqlText(QStringLiteral("SELECT * FROM missing_table"));
    try {
        query.open();
        FAIL() << "a missing table must fail";
    } catch (const DatabaseError& e) {
        EXPECT_TRUE(e.componentName().isEmpty());
        EXPECT_EQ(e.message(), e.text());
        EXPECT_TRUE(e.text().contains(QStringLiteral("missing_table"))) << e.text().toStdString();
    }
    EXPECT_FALSE(query.active());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(QueryTest, PreparationFailsBeforeAMarkerIsReported)
{
    const QString message = failureOf(QStringLiteral("SELEC * FROM t WHERE id = :id"), Action::Open);
    EXPECT_FALSE(message.isEmpty());
    EXPECT_FALSE(message.contains(QStringLiteral("parameter"))) << message.toStdString();
}

TEST_F(QueryTest, UnknownDatabaseNameFails)
{
    query.setDatabaseName(QStringLiteral("DATA2"));
    EXPECT_EQ(failureOf(QStringLiteral("SELECT 1"), Action::Open), QStringLiteral("Query1: Unknown database 'DATA2'"));
}

struct EngineTextCase {
    const char* name;
    QString text;
    QString title;
    QString value;
};

class EngineText : public QueryTest, public ::testing::WithParamInterface<EngineTextCase> {};

TEST_P(EngineText, ReachesTheEngineRewritten)
{
    const EngineTextCase& c = GetParam();
    EXPECT_EQ(failureOf(c.text, Action::Open), QString());
    ASSERT_TRUE(query.active());
    EXPECT_EQ(QString::fromStdString(query.result()->columns().at(0).name), c.title);
    EXPECT_EQ(firstValue(), c.value);
}

INSTANTIATE_TEST_SUITE_P(Statements, EngineText, ::testing::Values(
    EngineTextCase{"LinesEndInCrLf", "SELECT 'a\nb' AS v", "v", "a\r\nb"},
    EngineTextCase{"LoneCrBecomesCrLf", "SELECT 'a\rb' AS v", "v", "a\r\nb"},
    EngineTextCase{"DoubledColonBecomesOne", "SELECT 'x' AS [a::b]", "a:b", "x"},
    EngineTextCase{"ColonInQuotesLeftAlone", "SELECT ':id::' AS v", "v", ":id::"},
    EngineTextCase{"NonAsciiAsUtf8", "SELECT 'Привет' AS \"имя\"", "имя", "Привет"},
    EngineTextCase{"BlankLinesKept", "\n\nSELECT name AS n FROM t WHERE id = 2\n\n", "n", "two"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QueryTest, OpenRunsTheSelectOnceAndConnectsFirst)
{
    QSignalSpy opened(&query, &TQuery::opened);
    const std::uint64_t executions = engine::testseam::executionCount();
    query.setSqlText(QStringLiteral("SELECT * FROM t ORDER BY id"));
    query.open();

    EXPECT_TRUE(database.connected());
    ASSERT_TRUE(query.active());
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(query.result()->columnCount(), 2);
    EXPECT_EQ(query.result()->rowCount(), 3u);
    EXPECT_EQ(engine::testseam::executionCount(), executions + 1);
}

TEST_F(QueryTest, TheConnectionStaysOpenAfterTheQueryCloses)
{
    query.setSqlText(QStringLiteral("SELECT * FROM t"));
    query.open();
    query.close();
    EXPECT_FALSE(query.active());
    EXPECT_TRUE(database.connected());
}

TEST_F(QueryTest, InsertSelectOpenedRunsOnceAndStaysClosed)
{
    QSignalSpy opened(&query, &TQuery::opened);
    const std::uint64_t executions = engine::testseam::executionCount();
    EXPECT_EQ(failureOf(QStringLiteral("INSERT INTO t(name) SELECT name FROM t"), Action::Open), QString());

    EXPECT_FALSE(query.active());
    EXPECT_EQ(opened.count(), 0);
    EXPECT_EQ(engine::testseam::executionCount(), executions + 1);
    EXPECT_EQ(folder.scalar("SELECT count(*) FROM t"), 6);
}

TEST_F(QueryTest, ExecSqlChangesTheDataAndOpensNothing)
{
    QSignalSpy opened(&query, &TQuery::opened);
    EXPECT_EQ(failureOf(QStringLiteral("UPDATE t SET name = 'x'"), Action::ExecSql), QString());
    EXPECT_FALSE(query.active());
    EXPECT_EQ(opened.count(), 0);
    EXPECT_EQ(folder.scalar("SELECT count(*) FROM t WHERE name = 'x'"), 3);
}

TEST_F(QueryTest, SettingTheTextClosesTheResult)
{
    query.setSqlText(QStringLiteral("SELECT * FROM t"));
    query.open();
    ASSERT_TRUE(query.active());
    QSignalSpy closed(&query, &TQuery::closed);

    query.setSqlText(QStringLiteral("SELECT * FROM t"));

    EXPECT_FALSE(query.active());
    EXPECT_EQ(query.result(), nullptr);
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(QueryTest, EveryRunPreparesAfresh)
{
    query.setSqlText(QStringLiteral("SELECT * FROM t"));
    query.open();
    ASSERT_EQ(query.result()->columnCount(), 2);
    query.setSqlText(QStringLiteral("ALTER TABLE t ADD COLUMN extra"));
    query.execSql();

    query.setSqlText(QStringLiteral("SELECT * FROM t"));
    query.open();
    ASSERT_TRUE(query.active());
    EXPECT_EQ(query.result()->columnCount(), 3);
}

TEST_F(QueryTest, DisconnectingTheDatabaseClosesTheQuery)
{
    query.setSqlText(QStringLiteral("SELECT * FROM t"));
    query.open();
    QSignalSpy closed(&query, &TQuery::closed);

    database.close();

    EXPECT_FALSE(query.active());
    EXPECT_EQ(closed.count(), 1);
}

TEST_F(QueryTest, AQueryOutlivesItsDatabase)
{
    auto other = std::make_unique<TDatabase>();
    other->setAliasName(QStringLiteral("DATA1"));
    other->setDatabaseName(QStringLiteral("OTHER"));
    TQuery onOther;
    onOther.setDatabaseName(QStringLiteral("OTHER"));
    onOther.setSqlText(QStringLiteral("SELECT * FROM t"));
    onOther.open();
    ASSERT_TRUE(onOther.active());

    other.reset();

    EXPECT_FALSE(onOther.active());
    onOther.close();
}

} // namespace
