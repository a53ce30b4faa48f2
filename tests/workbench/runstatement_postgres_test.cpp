// "Выполнить" pressed in the real window on a PostgreSQL server: parameters
// that nobody supplies, text as typed, and the server's failures in its own
// words (with its DETAIL and HINT lines), placed in the editor's lines, and
// a word on casts when doubled colons became single ones. Each row gives the
// editor's text, the error box's text, the value on the server afterwards
// and where the editor's cursor is once the box is closed.

#include "pgdefinitiontext.h"

#include "db/widgets/dbgrid.h"

#include "../db/querytesting.h"
#include "editortesting.h"

#include <optional>
#include <ostream>
#include <string>

using namespace testing_db;
using namespace testing_editor;
using namespace testing_query;

namespace {

const QString nbsp(QChar(0x00A0));
const QString castLine = QStringLiteral(
    "\nEach \"::\" outside quotes reached the server as one colon; write a cast as CAST(x AS type) "
    "or as x::::type.");

struct TextCase {
    std::string name;
    QString text;      // the editor's text
    QString message;   // the error box's text; empty when the statement runs
    std::string customer; // orders' customer 1 on the server afterwards
    std::optional<std::pair<int, int>> place; // where the cursor is after the box
    QList<QStringList> shown = {};            // the grid's rows after a select
};

void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << c.name;
}

class RunOnPostgres : public ::testing::TestWithParam<TextCase> {
protected:
    RunOnPostgres() : config(postgresDefinition())
    {
        server().exec("DROP TABLE IF EXISTS orders; CREATE TABLE orders(id integer PRIMARY KEY, customer text);"
                      "INSERT INTO orders VALUES (1, 'ann'), (2, 'bob');"
                      "ALTER TABLE orders OWNER TO " + std::string(PgServer::user));
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        DialogAnswers answers;
        answers.then(chooseFile(dir.filePath(QStringLiteral("any.db"))))
            .then(answerLogin(std::nullopt, QString::fromUtf8(PgServer::password)));
        window.OpenBtn->click();
    }

    TempDir dir;
    EngineConfig config;
    TMainFrm window;
};

TEST_P(RunOnPostgres, ShowsTheServersWordsAndLeavesTheDataAsItShould)
{
    const TextCase& c = GetParam();
    ASSERT_TRUE(window.MainDB->connected());

    EXPECT_EQ(runText(window, c.text, !c.message.isEmpty()), c.message);

    EXPECT_EQ(server().queryValue("SELECT customer FROM orders WHERE id = 1"), c.customer);
    EXPECT_EQ(server().queryValue("SELECT count(*) FROM orders"), "2");
    EXPECT_EQ(rows(*window.DBGrid1->model()), c.shown);
    ASSERT_NO_FATAL_FAILURE(expectCursorAt(window, c.place));
}

std::vector<TextCase> cases()
{
    const QString update = QStringLiteral("update orders set customer = %1 where id = 1");
    return {
        // Parameters that only the engine sees: nothing is written.
        {"QuestionMark", update.arg("?"), "Query1: No value for parameter '$1'", "ann", {}},
        {"NumberedParameter", update.arg("$1"), "Query1: No value for parameter '$1'", "ann", {}},
        {"MarkerBeforeEngineParameter", update.arg("$1 || :mine"),
         "Query1: No value for parameter 'mine'", "ann", {}},
        // The text as typed.
        {"NonBreakingSpaceIsStored", update.arg("'a" + nbsp + "b'"), "", ("a" + nbsp + "b").toStdString(), {}},
        {"QuadrupledColonsAreACast", QStringLiteral("select id::::text || '!' from orders order by id"), "",
         "ann", {}, {{"1!"}, {"2!"}}},
        // The server's words, placed in the editor's lines.
        {"SyntaxErrorOnTheThirdLine", QStringLiteral("SELECT *\nFROM orders WHERE\n    ORDER BY id"),
         "syntax error at or near \"ORDER\" (line 3, column 5)", "ann", std::pair{3, 5}},
        {"ErrorAfterMarkerAndPlaceholder", QStringLiteral("select :a, ? FRM orders"),
         "syntax error at or near \"orders\" (line 1, column 18)", "ann", std::pair{1, 18}},
        {"ErrorAfterCyrillicText", QStringLiteral("update orders set customer = 'Ёж'\nwhere nosuch = 1"),
         "column \"nosuch\" does not exist (line 2, column 7)", "ann", std::pair{2, 7}},
        {"Detail", QStringLiteral("insert into orders values (1, 'again')"),
         "duplicate key value violates unique constraint \"orders_pkey\"\nDETAIL: Key (id)=(1) already exists.",
         "ann", {}},
        {"HintAndPlace", QStringLiteral("update orders set customer = nosuch(1) where id = 1"),
         "function nosuch(integer) does not exist (line 1, column 30)\nHINT: No function matches the "
         "given name and argument types. You might need to add explicit type casts.",
         "ann", std::pair{1, 30}},
        // A cast written the usual way reaches the server with one colon.
        {"CastWithDoubledColons", QStringLiteral("select id::text from orders"),
         "syntax error at or near \":\" (line 1, column 10)" + castLine, "ann", std::pair{1, 10}},
        {"DoubledColonsInAnExpression", update.arg("('e' || ::w)"),
         "syntax error at or near \":\" (line 1, column 38)" + castLine, "ann", std::pair{1, 38}},
        {"SyntaxErrorWithoutDoubledColonsHasNoCastLine", QStringLiteral("select id from orders whre id = 1"),
         "syntax error at or near \"id\" (line 1, column 28)", "ann", std::pair{1, 28}},
        // "[1::2]" reaches the server as the slice "[1:2]".
        {"OtherErrorAfterDoubledColonsHasNoCastLine",
         QStringLiteral("select (array[1,2,3])[1::2], nosuch from orders"),
         "column \"nosuch\" does not exist (line 1, column 30)", "ann", std::pair{1, 30}},
    };
}

INSTANTIATE_TEST_SUITE_P(Texts, RunOnPostgres, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

} // namespace
