// Bad statement texts and awkward data, run through the real window's run
// command against a real SQLite file. Every row ends in a result or in the
// engine's own message, never a crash or a hang; afterwards the data on disk
// is what it should be, the file is sound, and the next statement runs.

#include "faulttesting.h"
#include "watchdog.h"

#include "db/connection/database.h"
#include "db/widgets/dbgrid.h"
#include "db/results/gridmodel.h"
#include "ui/Unit1.h"

#include "../db/querytesting.h"

#include <QAbstractItemModelTester>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace testing_db;
using namespace testing_faults;
using namespace testing_query;

namespace {

constexpr const char* baseTable = "CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT);"
                                  "INSERT INTO t VALUES (1, 'tea'), (2, 'чай'), (3, NULL);";

struct StatementCase {
    std::string name;
    std::string setup;   // SQL run on the file behind the program's back first
    QString text;        // the editor's text
    QString failure;     // what the error box says; empty when the run succeeds
    QStringList titles;  // the grid's column titles; empty when it shows nothing
    std::optional<QList<QStringList>> rows; // the grid's rows, where they are certain
    const char* diskQuery = "SELECT count(*) FROM t";
    QString onDisk = QStringLiteral("3");
};

void PrintTo(const StatementCase& c, std::ostream* out)
{
    *out << c.name;
}

// A statement of about ten megabytes: an UPDATE whose string value spans
// many lines, each of which reaches the engine ending in CR LF.
struct LongUpdate {
    QString text;
    QString storedLength;
};

LongUpdate longUpdate()
{
    const QString line = QString(78, u'x') + u'\n';
    const int lines = 10 * 1024 * 1024 / line.size();
    QString text = QStringLiteral("UPDATE t SET name = '");
    text.reserve(lines * line.size() + 64);
    for (int i = 0; i < lines; ++i)
        text += line;
    text += QStringLiteral("' WHERE id = 1");
    return {text, QString::number(qsizetype(lines) * (78 + 2))};
}

std::string wideTable(int columns)
{
    std::string create = "CREATE TABLE wide(";
    std::string insert = "INSERT INTO wide VALUES (";
    for (int c = 1; c <= columns; ++c) {
        create += (c > 1 ? ", c" : "c") + std::to_string(c);
        insert += (c > 1 ? ", " : "") + std::to_string(c);
    }
    return create + "); " + insert + ");";
}

QStringList numbered(const QString& prefix, int count)
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list.append(prefix + QString::number(i));
    return list;
}

std::vector<StatementCase> cases()
{
    const LongUpdate update = longUpdate();
    // The grid draws the start of a long value: its first 4 KB and an ellipsis.
    const QString startOfMegabyte = QString(4096, u'0') + QChar(0x2026);
    const QString nul(QChar(u'\0'));
    return {
        {"CommentOnly", "", "-- nothing to run here", "the text holds no SQL statement.", {}, {}},
        {"CommentMentioningSelect", "", "/* select */", "the text holds no SQL statement.", {}, {}},
        {"BlanksAndLineBreaks", "", "  \r\n\t\n\r  ", "the text holds no SQL statement.", {}, {}},
        {"NothingTyped", "", "", "Query1: No SQL statement available.", {}, {}},
        {"NotSql", "", "hello world", "cannot prepare the statement: near \"hello\": syntax error (line 1, column 1)",
         {}, {}},
        {"MissingSemicolon", "", "SELECT id, name FROM t ORDER BY id", "", {"id", "name"},
         QList<QStringList>{{"1", "tea"}, {"2", "чай"}, {"3", ""}}},
        {"TrailingSemicolonsAndComment", "", "SELECT 1 AS one;; -- done\r\n", "", {"one"},
         QList<QStringList>{{"1"}}},
        {"PragmaThatWrites", "", "PRAGMA user_version = 7", "", {}, {}, "PRAGMA user_version", "7"},
        {"PragmaWithRowsButNoSelectIsShown", "", "PRAGMA table_info(t)", "",
         {"cid", "name", "type", "notnull", "dflt_value", "pk"},
         QList<QStringList>{{"0", "id", "INTEGER", "0", "", "1"}, {"1", "name", "TEXT", "0", "", "0"}}},
        {"PragmaWithSelectInAComment", "", "PRAGMA table_info(t) -- select", "",
         {"cid", "name", "type", "notnull", "dflt_value", "pk"},
         QList<QStringList>{{"0", "id", "INTEGER", "0", "", "1"}, {"1", "name", "TEXT", "0", "", "0"}}},
        {"ExplainQueryPlan", "", "EXPLAIN QUERY PLAN SELECT * FROM t WHERE id = 2", "",
         {"id", "parent", "notused", "detail"}, {}},
        {"Explain", "", "EXPLAIN SELECT 1", "",
         {"addr", "opcode", "p1", "p2", "p3", "p4", "p5", "comment"}, {}},
        {"InsertReturningShownAndRunOnce", "", "INSERT INTO t(name) VALUES ('milk') RETURNING id", "", {"id"},
         QList<QStringList>{{"4"}}, "SELECT count(*) FROM t", "4"},
        {"InsertSelectReturningShown", "", "INSERT INTO t(name) SELECT 'milk' RETURNING id, name", "",
         {"id", "name"}, QList<QStringList>{{"4", "milk"}}, "SELECT count(*) FROM t", "4"},
        {"InsertBreakingAConstraint", "", "INSERT INTO t VALUES (1, 'again')",
         "cannot run the statement: UNIQUE constraint failed: t.id.", {}, {},
         "SELECT count(*) FROM t WHERE name IS NOT 'again'", "3"},
        {"Limit", "", "SELECT id FROM t ORDER BY id LIMIT 2", "", {"id"},
         QList<QStringList>{{"1"}, {"2"}}},
        {"LimitThatIsNotANumber", "", "SELECT id FROM t LIMIT 'many'",
         "cannot run the statement: datatype mismatch.", {}, {}},
        {"Union", "", "SELECT id FROM t UNION SELECT 10 ORDER BY 1", "", {"id"},
         QList<QStringList>{{"1"}, {"2"}, {"3"}, {"10"}}},
        {"UnionOfDifferentWidths", "", "SELECT id FROM t UNION SELECT 1, 2",
         "cannot prepare the statement: SELECTs to the left and right of UNION do not have the "
         "same number of result columns.", {}, {}},
        {"MultibyteBeforeAMissingTable", "", "SELECT 'Привет, мир' FROM нет_такой",
         "cannot prepare the statement: no such table: нет_такой.", {}, {}},
        {"MultibyteBeforeASyntaxError", "", "SELECT 'ёлка' ,, 1",
         "cannot prepare the statement: near \",\": syntax error (line 1, column 16)", {}, {}},
        {"ErrorInTheFirstRows", "",
         "SELECT CASE WHEN id = 3 THEN abs(-9223372036854775807 - 1) ELSE id END FROM t ORDER BY id",
         "cannot read the result: integer overflow.", {}, {}},
        {"TenMegabyteStatement", "", update.text, "", {}, {}, "SELECT length(name) FROM t WHERE id = 1",
         update.storedLength},
        {"NulCharacterInTheEditor", "", "DELETE FROM t" + nul + " WHERE id = 1",
         "the statement text holds a NUL character (at byte 13); remove it.", {}, {}},
        {"TwoStatementsShowTheLast", "", "SELECT 1; SELECT 2", "", {"2"}, QList<QStringList>{{"2"}}},
        {"TwoWritesRunInOrder", "", "UPDATE t SET name = 'gone';\nDELETE FROM t WHERE name = 'gone' AND id > 1",
         "", {}, {}, "SELECT group_concat(name) FROM t", "gone"},
        {"OneMegabyteValue", "CREATE TABLE big(v TEXT); INSERT INTO big VALUES (hex(zeroblob(524288)));",
         "SELECT v FROM big", "", {"v"}, QList<QStringList>{{startOfMegabyte}}},
        {"BlobColumn",
         "CREATE TABLE b(id INTEGER, data BLOB); INSERT INTO b VALUES (1, x'00FF0A0D'), (2, x''),"
         " (3, zeroblob(1048576)), (4, NULL);",
         "SELECT data FROM b ORDER BY id", "", {"data"},
         QList<QStringList>{{"(BLOB, 4 bytes)"}, {"(BLOB, 0 bytes)"}, {"(BLOB, 1048576 bytes)"}, {""}}},
        {"InvalidUtf8InAValue", "INSERT INTO t VALUES (4, CAST(x'41FF42C3' AS TEXT));",
         "SELECT name FROM t WHERE id = 4", "", {"name"},
         QList<QStringList>{{QStringLiteral("A\uFFFDB\uFFFD")}}, "SELECT count(*) FROM t", "4"},
        {"InvalidUtf8InAColumnName", "CREATE TABLE w(\"\xff\" TEXT); INSERT INTO w VALUES ('v');",
         "SELECT * FROM w", "", {QStringLiteral("\uFFFD")}, QList<QStringList>{{"v"}}},
        {"TwoThousandColumns", wideTable(2000), "SELECT * FROM wide", "", numbered("c", 2000),
         QList<QStringList>{numbered("", 2000)}},
        {"MoreColumnsThanTheEngineAllows", wideTable(2000), "SELECT *, 0 FROM wide",
         "cannot prepare the statement: too many columns in result set.", {}, {}},
    };
}

class StatementFaults : public ::testing::TestWithParam<StatementCase> {};

TEST_P(StatementFaults, EndsInAResultOrTheEnginesMessage)
{
    const StatementCase& c = GetParam();
    SqliteFolder folder{baseTable};
    if (!c.setup.empty())
        makeSqliteFile(folder.file(), c.setup.c_str());
    EngineConfig config{folder.definition()};
    TMainFrm window;
    QAbstractItemModel& grid = *window.DBGrid1->model();
    QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::Fatal);

    {
        const Watchdog watchdog("statement '" + c.name + "'", std::chrono::seconds(120));
        EXPECT_EQ(runStatement(window, c.text), c.failure);
    }
    EXPECT_EQ(titles(grid), c.titles);
    if (c.rows) {
        EXPECT_EQ(rows(grid), *c.rows);
    } else if (c.titles.isEmpty()) {
        EXPECT_EQ(grid.rowCount(), 0);
    }

    EXPECT_EQ(textOnDisk(folder.file(), c.diskQuery), c.onDisk);
    EXPECT_EQ(integrityOf(folder.file()), "ok");

    EXPECT_EQ(runStatement(window, QStringLiteral("SELECT count(*) AS n FROM t")), QString());
    EXPECT_EQ(rows(grid), QList<QStringList>{{textOnDisk(folder.file(), "SELECT count(*) FROM t")}});
}

INSTANTIATE_TEST_SUITE_P(Texts, StatementFaults, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

// A result whose rows fail only after the first screenful: the failure comes
// when the grid reads on, the rows already shown stay, reading on again adds
// nothing, and the next run works.
TEST(StatementFaultsWhileScrolling, AFailureAfterTheFirstRowsKeepsTheGridSound)
{
    SqliteFolder folder{baseTable};
    EngineConfig config{folder.definition()};
    TMainFrm window;
    GridModel& grid = *window.DBGrid1->gridModel();
    QAbstractItemModelTester tester(&grid, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const Watchdog watchdog("scrolling into a failing row", std::chrono::seconds(120));

    ASSERT_EQ(runStatement(window, QStringLiteral(
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200000)\n"
                              "SELECT CASE WHEN i = 150000 THEN abs(-9223372036854775807 - 1) ELSE i END AS i FROM n")),
              QString());
    const int shown = grid.rowCount();
    ASSERT_GT(shown, 0);
    ASSERT_LT(shown, 150000);

    EXPECT_EQ(failureOf([&] { window.DBGrid1->goToLastRow(); }),
              "cannot read the result: integer overflow.");
    EXPECT_GE(grid.rowCount(), shown);
    EXPECT_LT(grid.rowCount(), 150000);
    EXPECT_EQ(grid.index(shown - 1, 0).data().toString(), QString::number(shown));
    const int afterFailure = grid.rowCount();
    // Reading on does not run the statement again from its start.
    failureOf([&] { window.DBGrid1->goToLastRow(); });
    EXPECT_EQ(grid.rowCount(), afterFailure);

    EXPECT_EQ(runStatement(window, QStringLiteral("SELECT name FROM t WHERE id = 1")), QString());
    EXPECT_EQ(rows(grid), QList<QStringList>{{"tea"}});
}

} // namespace
