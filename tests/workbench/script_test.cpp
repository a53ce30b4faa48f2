// Several statements in the real window's editor, on both engines:
// "Выполнить" runs them in order as a script and shows the last one's
// result, the first failure stops the script and places the cursor in the
// editor's whole text, Ctrl+Enter runs only the statement under the cursor
// (or the selection), and bodies holding semicolons stay one statement.

#include "pgdefinitiontext.h"
#include "pgserverenvironment.h"

#include "db/connection/database.h"
#include "db/widgets/dbgrid.h"
#include "db/widgets/gridnotice.h"
#include "engine/testseam/testseam.h"
#include "ui/Unit1.h"

#include "../db/querytesting.h"
#include "../faults/watchdog.h"
#include "../ui/modalboxcloser.h"
#include "editortesting.h"
#include "windowtesting.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

using namespace testing_db;
using namespace testing_window;
using namespace testing_query;

namespace {

struct Engine {
    const char* name;
    bool postgres;
    QString endless; // runs until stopped
};

void PrintTo(const Engine& engine, std::ostream* out)
{
    *out << engine.name;
}

const Engine engines[] = {
    {"Sqlite", false,
     QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c")},
    {"Postgres", true, QStringLiteral("SELECT pg_sleep(600)")},
};

const char* const sqliteTables = "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT);"
                                 "INSERT INTO t VALUES (1, 'tea'), (2, 'milk');";
const char* const postgresTables = "DROP TABLE IF EXISTS t, s, log CASCADE;"
                                   "CREATE TABLE t(id integer PRIMARY KEY, name text);"
                                   "INSERT INTO t VALUES (1, 'tea'), (2, 'milk');";

class Script : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        if (GetParam().postgres) {
            server().exec(postgresTables + std::string("ALTER TABLE t OWNER TO ") + PgServer::user);
            config.write(postgresDefinition());
        }
        openDatabase(*window, folder.file(), loginPassword(GetParam().postgres));
    }

    // Puts text into the editor, the cursor at `at`, and does `act` (after
    // ms milliseconds, during()); returns the texts of the error boxes shown.
    QStringList run(const QString& text, const std::function<void()>& act, int ms = 0,
                    const std::function<void()>& during = {})
    {
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ModalBoxCloser boxes;
        window->Memo1->setPlainText(text);
        window->Memo1->setFocus();
        if (during)
            QTimer::singleShot(ms, window.get(), during);
        act();
        return boxes.texts();
    }
    QStringList click(const QString& text, int ms = 0, const std::function<void()>& during = {})
    {
        return run(text, [this] { QTest::mouseClick(window->RunBtn, Qt::LeftButton); }, ms, during);
    }
    // Ctrl+Enter with the cursor at index `at` of text, or the selection [at, to).
    QStringList ctrlEnter(const QString& text, qsizetype at, qsizetype to = -1)
    {
        return run(text, [&] {
            QTextCursor cursor = window->Memo1->textCursor();
            cursor.setPosition(int(at));
            if (to >= 0)
                cursor.setPosition(int(to), QTextCursor::KeepAnchor);
            window->Memo1->setTextCursor(cursor);
            QTest::keyClick(window->Memo1, Qt::Key_Return, Qt::ControlModifier);
        });
    }

    std::string value(const char* sql)
    {
        if (GetParam().postgres)
            return server().queryValue(sql);
        return std::to_string(folder.scalar(sql));
    }
    QStringList news() const { return window->DBGrid1->findChild<GridNotice*>()->lines(); }
    QList<QStringList> shown() const { return rows(*window->DBGrid1->model()); }

    SqliteFolder folder{sqliteTables};
    EngineConfig config{folder.definition()};
    std::unique_ptr<TMainFrm> window = std::make_unique<TMainFrm>();
    testing_faults::Watchdog watchdog{::testing::UnitTest::GetInstance()->current_test_info()->name(),
                                      std::chrono::seconds(120)};
};

TEST_P(Script, ThreeStatementsRunOnceEachAndTheLastOnesResultShows)
{
    const std::uint64_t executions = engine::testseam::executionCount();
    EXPECT_EQ(click(QStringLiteral("CREATE TABLE s(x integer);\n"
                                   "INSERT INTO s VALUES (1), (2);\n"
                                   "SELECT x FROM s ORDER BY x")),
              QStringList());
    EXPECT_EQ(engine::testseam::executionCount(), executions + 3) << "each statement runs once";
    EXPECT_EQ(shown(), (QList<QStringList>{{"1"}, {"2"}}));
    ASSERT_EQ(news().size(), 1);
    EXPECT_TRUE(news().front().contains(QRegularExpression(
        QStringLiteral("^3 оператора за \\d+(,\\d)? (мс|с) · 2 строки · первый экран за "))))
        << news().front().toStdString();
}

TEST_P(Script, ASelectInTheMiddleRunsOnceAndShowsNothing)
{
    const std::uint64_t executions = engine::testseam::executionCount();
    EXPECT_EQ(click(QStringLiteral("SELECT name FROM t;\nUPDATE t SET name = 'x' WHERE id = 1")), QStringList());
    EXPECT_EQ(engine::testseam::executionCount(), executions + 2);
    EXPECT_EQ(shown(), QList<QStringList>());
    ASSERT_EQ(news().size(), 2) << news().join(u'|').toStdString();
    EXPECT_TRUE(news().at(0).startsWith(QStringLiteral("изменена 1 строка за "))) << news().at(0).toStdString();
    EXPECT_TRUE(news().at(1).startsWith(QStringLiteral("2 оператора за "))) << news().at(1).toStdString();
}

struct FailureCase {
    const char* name;
    QString text;
    QString sqliteBox, postgresBox;             // the error box's text on each engine
    std::pair<int, int> sqliteCursor, postgresCursor; // where the cursor is after the box
};

const FailureCase failureCases[] = {
    // PostgreSQL names the place: the cursor goes there, in the whole text;
    // SQLite names none here, and the cursor goes to the statement's start.
    {"MissingTableOnTheSecondsLine",
     QStringLiteral("INSERT INTO t VALUES (3, 'a');\nUPDATE t SET name = 'b' WHERE id = 2;  SELECT * FROM nosuch;\n"
                    "DELETE FROM t"),
     QStringLiteral("cannot prepare the statement: no such table: nosuch\n"
                    "Сценарий остановлен на операторе 3 из 4 (строка 2)."),
     QStringLiteral("relation \"nosuch\" does not exist (line 2, column 54)\n"
                    "Сценарий остановлен на операторе 3 из 4 (строка 2)."),
     {2, 40}, {2, 54}},
    // It names none: the cursor goes to the statement's start.
    {"DuplicateKeyOnAnIndentedLine",
     QStringLiteral("INSERT INTO t VALUES (3, 'a');\n\n   INSERT INTO t VALUES (1, 'again');\nDELETE FROM t"),
     QStringLiteral("cannot run the statement: UNIQUE constraint failed: t.id\n"
                    "Сценарий остановлен на операторе 2 из 3 (строка 3)."),
     QStringLiteral("duplicate key value violates unique constraint \"t_pkey\"\n"
                    "DETAIL: Key (id)=(1) already exists.\n"
                    "Сценарий остановлен на операторе 2 из 3 (строка 3)."),
     {3, 4}, {3, 4}},
};

TEST_P(Script, TheFirstFailureStopsTheScriptKeepsWhatRanAndPlacesTheCursor)
{
    for (const FailureCase& c : failureCases) {
        SCOPED_TRACE(c.name);
        const QString box = GetParam().postgres ? c.postgresBox : c.sqliteBox;
        EXPECT_EQ(click(c.text), QStringList{box});
        EXPECT_EQ(value("SELECT count(*) FROM t"), "3") << "what ran before stays done, the rest did not run";
        EXPECT_EQ(value("SELECT count(*) FROM t WHERE id = 3 AND name = 'a'") , "1");
        EXPECT_EQ(testing_editor::cursorPlace(*window), GetParam().postgres ? c.postgresCursor : c.sqliteCursor);
        click(QStringLiteral("DELETE FROM t WHERE id = 3"));
    }
}

TEST_P(Script, EscInTheMiddleStopsTheScriptThere)
{
    const QString text = QStringLiteral("UPDATE t SET name = 'first' WHERE id = 1;\n%1;\nDELETE FROM t").arg(GetParam().endless);
    const QStringList boxes = click(text, 300, [this] { QTest::keyClick(window->Memo1, Qt::Key_Escape); });
    EXPECT_EQ(boxes, QStringList{QStringLiteral("Query1: The statement was cancelled\n"
                                                "Сценарий остановлен на операторе 2 из 3 (строка 2).")});
    EXPECT_EQ(value("SELECT count(*) FROM t WHERE name = 'first'"), "1");
    EXPECT_EQ(value("SELECT count(*) FROM t"), "2") << "the statement after it did not run";
}

// Ctrl+Enter with the cursor (or a selection) in a text of three statements.
struct CursorCase {
    const char* name;
    qsizetype at, to; // the cursor, or a selection [at, to)
    QStringList titles;
};

const QString threeStatements = QStringLiteral("SELECT 1 AS a;\nSELECT 2 AS b;\n\nSELECT 3 AS c");

const CursorCase cursorCases[] = {
    {"AtTheStart", 0, -1, {"a"}},
    {"JustAfterTheFirstSemicolon", 14, -1, {"a"}},
    {"InTheSecond", 20, -1, {"b"}},
    {"OnTheBlankLineBetween", 30, -1, {"b"}},
    {"InTheThird", 35, -1, {"c"}},
    {"AtTheEnd", threeStatements.size(), -1, {"c"}},
    {"SelectionOfOneStatement", 15, 28, {"b"}}, // without its semicolon
    {"SelectionOfTwoStatements", 15, threeStatements.size(), {"c"}},
};

TEST_P(Script, CtrlEnterRunsTheStatementUnderTheCursorAlone)
{
    for (const CursorCase& c : cursorCases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t executions = engine::testseam::executionCount();
        EXPECT_EQ(ctrlEnter(threeStatements, c.at, c.to), QStringList());
        EXPECT_EQ(titles(*window->DBGrid1->model()), c.titles);
        EXPECT_EQ(engine::testseam::executionCount(), executions + (c.to == threeStatements.size() ? 2 : 1));
        EXPECT_EQ(window->Memo1->toPlainText(), threeStatements) << "the key typed nothing";
    }
}

TEST_P(Script, CtrlEnterOnOneStatementRunsTheWholeText)
{
    EXPECT_EQ(ctrlEnter(QStringLiteral("SELECT name\n  FROM t\n\n  ORDER BY id -- all;"), 0), QStringList());
    EXPECT_EQ(shown(), (QList<QStringList>{{"tea"}, {"milk"}}));
}

TEST_P(Script, ABodyWithSemicolonsIsOneStatement)
{
    const QString body = GetParam().postgres
        ? QStringLiteral("CREATE TABLE log(n integer);\n"
                         "CREATE FUNCTION t_log() RETURNS trigger LANGUAGE plpgsql AS $body$\n"
                         "BEGIN\n  INSERT INTO log VALUES (NEW.id);\n  INSERT INTO log VALUES (-NEW.id);\n"
                         "  RETURN NEW;\nEND $body$;\n"
                         "CREATE TRIGGER t_log AFTER UPDATE ON t FOR EACH ROW EXECUTE FUNCTION t_log();\n")
        : QStringLiteral("CREATE TABLE log(n integer);\n"
                         "CREATE TRIGGER t_log AFTER UPDATE ON t BEGIN\n"
                         "  INSERT INTO log VALUES (new.id);\n  INSERT INTO log VALUES (-new.id);\nEND;\n");
    EXPECT_EQ(click(body + QStringLiteral("UPDATE t SET name = 'x';\nSELECT count(*) AS n FROM log")), QStringList());
    EXPECT_EQ(shown(), (QList<QStringList>{{"4"}}));
    if (GetParam().postgres)
        server().exec("DROP TABLE IF EXISTS log; DROP FUNCTION IF EXISTS t_log() CASCADE");
}

INSTANTIATE_TEST_SUITE_P(, Script, ::testing::ValuesIn(engines),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
