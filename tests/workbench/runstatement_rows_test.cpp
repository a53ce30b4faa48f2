// "Выполнить" on statements whose text holds no "select" but which return
// rows: their rows are shown, in the real window, and each runs once, on
// SQLite and on PostgreSQL.

#include "pgdefinitiontext.h"

#include "db/widgets/dbgrid.h"
#include "engine/testseam/testseam.h"

#include "../db/querytesting.h"
#include "editortesting.h"

#include <cstdint>
#include <ostream>
#include <string>

using namespace testing_db;
using namespace testing_editor;
using namespace testing_query;

namespace {

struct RowsCase {
    std::string name;
    QString text;
    QStringList titles;
    QList<QStringList> shown;
    std::string check;    // SQL whose one value shows what the run changed
    std::string expected; // its value afterwards
};

void PrintTo(const RowsCase& c, std::ostream* out)
{
    *out << c.text.toStdString();
}

// Runs the case's text in window; what the grid shows, and that it ran once.
void expectShownOnce(TMainFrm& window, const RowsCase& c)
{
    const std::uint64_t executions = engine::testseam::executionCount();
    EXPECT_EQ(runText(window, c.text, false), QString());
    EXPECT_EQ(engine::testseam::executionCount(), executions + 1) << "the statement runs once";
    EXPECT_TRUE(window.Query1->active());
    EXPECT_EQ(titles(*window.DBGrid1->model()), c.titles);
    EXPECT_EQ(rows(*window.DBGrid1->model()), c.shown);
}

class RowsOnSqlite : public ::testing::TestWithParam<RowsCase> {
protected:
    RowsOnSqlite()
    {
        window.show();
        DialogAnswers answers;
        answers.then(chooseFile(folder.file()));
        window.OpenBtnClick(window.OpenBtn);
    }

    EngineConfig config{sqliteDefinition()};
    SqliteFolder folder{"CREATE TABLE orders(id INTEGER PRIMARY KEY, item TEXT, paid INTEGER);"
                        "INSERT INTO orders VALUES (1, 'tea', 0), (2, 'milk', 0), (3, 'bread', 1);"};
    TMainFrm window;
};

TEST_P(RowsOnSqlite, AreShownAndRunOnce)
{
    const RowsCase& c = GetParam();
    ASSERT_TRUE(window.MainDB->connected());
    expectShownOnce(window, c);
    EXPECT_EQ(std::to_string(folder.scalar(c.check.c_str())), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RowsOnSqlite,
    ::testing::Values(
        RowsCase{"Pragma", "PRAGMA table_info(orders)", {"cid", "name", "type", "notnull", "dflt_value", "pk"},
                 {{"0", "id", "INTEGER", "0", "", "1"}, {"1", "item", "TEXT", "0", "", "0"},
                  {"2", "paid", "INTEGER", "0", "", "0"}},
                 "SELECT count(*) FROM orders", "3"},
        RowsCase{"Values", "VALUES (1, 2)", {"column1", "column2"}, {{"1", "2"}}, "SELECT count(*) FROM orders",
                 "3"},
        RowsCase{"ExplainRunsNothingItExplains", "EXPLAIN QUERY PLAN UPDATE orders SET paid = 1 WHERE id = 2",
                 {"id", "parent", "notused", "detail"},
                 {{"4", "0", "0", "SEARCH orders USING INTEGER PRIMARY KEY (rowid=?)"}},
                 "SELECT paid FROM orders WHERE id = 2", "0"},
        RowsCase{"DeleteReturning", "DELETE FROM orders WHERE paid = 1 RETURNING item", {"item"}, {{"bread"}},
                 "SELECT count(*) FROM orders", "2"},
        RowsCase{"InsertReturning", "INSERT INTO orders(item, paid) VALUES ('jam', 0) RETURNING id",
                 {"id"}, {{"4"}}, "SELECT count(*) FROM orders", "4"}),
    [](const auto& info) { return info.param.name; });

class RowsOnPostgres : public ::testing::TestWithParam<RowsCase> {
protected:
    RowsOnPostgres() : config(postgresDefinition())
    {
        server().exec("DROP TABLE IF EXISTS orders; CREATE TABLE orders(id integer PRIMARY KEY, customer text);"
                      "INSERT INTO orders VALUES (1, 'ann'), (2, 'bob');"
                      "ALTER TABLE orders OWNER TO " + std::string(PgServer::user));
        window.show();
        DialogAnswers answers;
        answers.then(chooseFile(dir.filePath(QStringLiteral("any.db"))))
            .then(answerLogin(std::nullopt, QString::fromUtf8(PgServer::password)));
        window.OpenBtn->click();
    }

    QTemporaryDir dir;
    EngineConfig config;
    TMainFrm window;
};

TEST_P(RowsOnPostgres, AreShownAndRunOnce)
{
    const RowsCase& c = GetParam();
    ASSERT_TRUE(window.MainDB->connected());
    expectShownOnce(window, c);
    EXPECT_EQ(server().queryValue(c.check), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RowsOnPostgres,
    ::testing::Values(
        RowsCase{"Show", "SHOW search_path", {"search_path"}, {{"\"$user\", public"}},
                 "SELECT count(*) FROM orders", "2"},
        RowsCase{"Table", "TABLE orders", {"id", "customer"}, {{"1", "ann"}, {"2", "bob"}},
                 "SELECT count(*) FROM orders", "2"},
        RowsCase{"Values", "VALUES (1, 'x')", {"column1", "column2"}, {{"1", "x"}}, "SELECT count(*) FROM orders",
                 "2"},
        RowsCase{"Explain", "EXPLAIN (COSTS OFF) TABLE orders", {"QUERY PLAN"}, {{"Seq Scan on orders"}},
                 "SELECT count(*) FROM orders", "2"},
        RowsCase{"UpdateReturning", "UPDATE orders SET customer = customer || '!' WHERE id = 2 RETURNING id, customer",
                 {"id", "customer"}, {{"2", "bob!"}}, "SELECT customer FROM orders WHERE id = 2", "bob!"}),
    [](const auto& info) { return info.param.name; });

} // namespace
