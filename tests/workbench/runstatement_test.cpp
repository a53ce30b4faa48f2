// "Выполнить" through the real window, against real SQLite folders: what the
// grid shows, what is on disk, and the failures as the user sees them.

#include "db/widgets/application.h"
#include "db/connection/database.h"
#include "db/connection/databaseerror.h"
#include "db/widgets/dbgrid.h"
#include "db/connection/query.h"
#include "ui/Unit1.h"

#include "../db/querytesting.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace testing_db;
using namespace testing_query;

namespace {

constexpr const char* orders = "CREATE TABLE orders(id INTEGER PRIMARY KEY, item TEXT, paid INTEGER);"
                               "INSERT INTO orders VALUES (1, 'tea', 0), (2, 'milk', 0), (3, 'bread', 1);";

class RunStatementTest : public ::testing::Test {
protected:
    RunStatementTest() { window.show(); }

    // Points DATA1 at the folder of file through "Открыть БД", as a user would.
    void chooseDatabase(const QString& file)
    {
        DialogAnswers answers;
        answers.then(chooseFile(file));
        window.OpenBtnClick(window.OpenBtn);
    }

    // Runs text from the editor; the failure's message as the user sees it, or "".
    QString run(const QString& text)
    {
        window.Memo1->setPlainText(text);
        try {
            window.RunBtnClick(window.RunBtn);
        } catch (const std::exception& e) {
            return exceptionMessage(e);
        }
        return QString();
    }

    QList<QStringList> gridRows() const { return rows(*window.DBGrid1->model()); }
    bool gridEmpty() const
    {
        return window.DBGrid1->model()->rowCount() == 0 && window.DBGrid1->model()->columnCount() == 0;
    }

    EngineConfig config{sqliteDefinition()};
    SqliteFolder folder{orders};
    TMainFrm window;
};

TEST_F(RunStatementTest, SelectThenUpdateThenSelect)
{
    chooseDatabase(folder.file());

    EXPECT_EQ(run(QStringLiteral("SELECT * FROM orders ORDER BY id")), QString());
    EXPECT_EQ(titles(*window.DBGrid1->model()), (QStringList{"id", "item", "paid"}));
    EXPECT_EQ(gridRows(), (QList<QStringList>{{"1", "tea", "0"}, {"2", "milk", "0"}, {"3", "bread", "1"}}));

    EXPECT_EQ(run(QStringLiteral("update orders set paid = 1 where id = 2")), QString());
    EXPECT_TRUE(gridEmpty());
    EXPECT_FALSE(window.Query1->active());
    EXPECT_EQ(folder.scalar("SELECT paid FROM orders WHERE id = 2"), 1);

    EXPECT_EQ(run(QStringLiteral("select item, paid\nfrom orders\nwhere paid = 1\norder by id\n")), QString());
    EXPECT_EQ(gridRows(), (QList<QStringList>{{"milk", "1"}, {"bread", "1"}}));
}

TEST_F(RunStatementTest, TheSameSelectAgainShowsTheResultAfresh)
{
    chooseDatabase(folder.file());
    const QString select = QStringLiteral("SELECT item FROM orders ORDER BY id");
    ASSERT_EQ(run(select), QString());
    makeSqliteFile(folder.file(), "INSERT INTO orders VALUES (4, 'jam', 0);");

    ASSERT_EQ(run(select), QString());
    EXPECT_EQ(gridRows(), (QList<QStringList>{{"tea"}, {"milk"}, {"bread"}, {"jam"}}));
}

struct ProbeCase {
    const char* name;
    QString text;
    QList<QStringList> shown; // the grid's rows; none when nothing is shown
    bool opened;
    const char* check;        // on disk, after the run
    std::int64_t expected;
};

class RunProbe : public RunStatementTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(RunProbe, OpensWhenTheTextContainsSelect)
{
    const ProbeCase& c = GetParam();
    chooseDatabase(folder.file());
    ASSERT_EQ(run(QStringLiteral("SELECT * FROM orders")), QString());

    EXPECT_EQ(run(c.text), QString());

    EXPECT_EQ(window.Query1->active(), c.opened);
    EXPECT_EQ(window.DBGrid1->model()->columnCount() > 0, c.opened);
    EXPECT_EQ(gridRows(), c.shown);
    EXPECT_EQ(folder.scalar(c.check), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, RunProbe, ::testing::Values(
    ProbeCase{"Capitals", "SELECT item FROM orders WHERE id = 1", {{"tea"}}, true,
              "SELECT count(*) FROM orders", 3},
    ProbeCase{"MixedCase", "SeLeCt item FrOm orders WHERE id = 2", {{"milk"}}, true,
              "SELECT count(*) FROM orders", 3},
    ProbeCase{"OnlyInAComment", "/* select */ VALUES ('x')", {{"x"}}, true,
              "SELECT count(*) FROM orders", 3},
    ProbeCase{"OnlyInAString", "VALUES ('Selected')", {{"Selected"}}, true,
              "SELECT count(*) FROM orders", 3},
    // Without "select" in the text, rows that the statement returns are shown all the same.
    ProbeCase{"RowsWithoutSelectInTheText", "VALUES (1), (2)", {{"1"}, {"2"}}, true,
              "SELECT count(*) FROM orders", 3},
    ProbeCase{"PragmaWithRows", "PRAGMA table_info(orders)",
              {{"0", "id", "INTEGER", "0", "", "1"}, {"1", "item", "TEXT", "0", "", "0"},
               {"2", "paid", "INTEGER", "0", "", "0"}},
              true, "SELECT count(*) FROM orders", 3},
    ProbeCase{"CyrillicLookalikeIsNotSelect", "VALUES ('S\u0415LECT')", {{"S\u0415LECT"}}, true,
              "SELECT count(*) FROM orders", 3},
    ProbeCase{"InsertReturningRunsOnce", "INSERT INTO orders(item, paid) VALUES ('jam', 1) RETURNING id, item",
              {{"4", "jam"}}, true, "SELECT count(*) FROM orders", 4},
    ProbeCase{"UpdateOfAColumnNamedLikeSelect", "UPDATE orders SET item = 'selected' WHERE id = 1", {}, false,
              "SELECT count(*) FROM orders WHERE item = 'selected'", 1},
    ProbeCase{"InsertSelectRunsOnce", "INSERT INTO orders(item, paid) SELECT item, paid FROM orders", {}, false,
              "SELECT count(*) FROM orders", 6},
    ProbeCase{"DeleteWithSubSelect", "DELETE FROM orders WHERE id IN (SELECT id FROM orders WHERE paid = 0)",
              {}, false, "SELECT count(*) FROM orders", 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    QString text;
    QString message;
};

class RunFailure : public RunStatementTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RunFailure, EmptiesTheGridAndShowsTheMessage)
{
    const FailureCase& c = GetParam();
    chooseDatabase(folder.file());
    ASSERT_EQ(run(QStringLiteral("SELECT * FROM orders")), QString());

    EXPECT_EQ(run(c.text), c.message);

    EXPECT_TRUE(gridEmpty());
    EXPECT_FALSE(window.Query1->active());
    EXPECT_EQ(folder.scalar("SELECT count(*) FROM orders WHERE paid = 0"), 2);
}

INSTANTIATE_TEST_SUITE_P(Texts, RunFailure, ::testing::Values(
    FailureCase{"EmptyEditor", "", "Query1: No SQL statement available."},
    FailureCase{"MarkerInSelect", "SELECT * FROM orders WHERE id = :id", "Query1: No value for parameter 'id'"},
    FailureCase{"MarkerInUpdate", "UPDATE orders SET paid = 1 WHERE :any IS NULL",
                "Query1: No value for parameter 'any'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RunStatementTest, EngineErrorsShowWithoutAName)
{
    chooseDatabase(folder.file());
    const QString message = run(QStringLiteral("SELECT * FROM no_such_table"));
    EXPECT_TRUE(message.contains(QStringLiteral("no_such_table"))) << message.toStdString();
    EXPECT_FALSE(message.startsWith(QStringLiteral("Query1"))) << message.toStdString();
}

// After a failed selection a run connects again, with the new path.
class RunAfterFailedSelection : public RunStatementTest {
protected:
    RunAfterFailedSelection()
    {
        chooseDatabase(folder.file());
        try {
            chooseDatabase(later.filePath(QStringLiteral("new/orders.db")));
            ADD_FAILURE() << "choosing a folder that does not exist must fail";
        } catch (const DatabaseError&) {
        }
        EXPECT_FALSE(window.MainDB->connected());
        EXPECT_TRUE(window.RunBtn->isEnabled());
    }

    // Makes the folder that the failed selection named, with its own orders.
    void createTheChosenFolder()
    {
        ASSERT_TRUE(QDir(later.folder()).mkdir(QStringLiteral("new")));
        makeSqliteFile(later.filePath(QStringLiteral("new/orders.db")),
                       "CREATE TABLE orders(id INTEGER PRIMARY KEY, item TEXT, paid INTEGER);"
                       "INSERT INTO orders VALUES (1, 'coffee', 1);");
    }

    TempDir later;
};

TEST_F(RunAfterFailedSelection, ConnectsWithTheNewPath)
{
    createTheChosenFolder();
    EXPECT_EQ(run(QStringLiteral("SELECT item FROM orders")), QString());
    EXPECT_TRUE(window.MainDB->connected());
    EXPECT_EQ(window.MainDB->params(), QStringList{QStringLiteral("path=") + later.folder() + QStringLiteral("/new/")});
    EXPECT_EQ(gridRows(), (QList<QStringList>{{"coffee"}}));
}

TEST_F(RunAfterFailedSelection, FailsToConnectWhileTheFolderIsMissing)
{
    const QString message = run(QStringLiteral("SELECT item FROM orders"));
    EXPECT_FALSE(message.isEmpty());
    EXPECT_FALSE(message.startsWith(QStringLiteral("Query1"))) << message.toStdString();
    EXPECT_FALSE(window.MainDB->connected());
    EXPECT_TRUE(gridEmpty());
}

TEST_F(RunAfterFailedSelection, AnEmptyEditorConnectsBeforeItFails)
{
    createTheChosenFolder();
    EXPECT_EQ(run(QString()), QStringLiteral("Query1: No SQL statement available."));
    EXPECT_TRUE(window.MainDB->connected());
}

} // namespace
