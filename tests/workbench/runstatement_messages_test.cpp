// "Выполнить" pressed in the real window on a real SQLite file: statements
// whose parameters nobody supplies, text that must reach the engine as typed,
// and failures that say where in the editor's text they lie. Each row gives
// the editor's text, the error box's text, the value on disk afterwards and
// where the editor's cursor is once the box is closed.

#include "db/widgets/dbgrid.h"

#include "../db/querytesting.h"
#include "../faults/faulttesting.h"
#include "editortesting.h"

#include <optional>
#include <ostream>
#include <string>

using namespace testing_db;
using namespace testing_editor;
using namespace testing_faults;
using namespace testing_query;

namespace {

constexpr const char* orders = "CREATE TABLE orders(id INTEGER PRIMARY KEY, customer TEXT);"
                               "INSERT INTO orders VALUES (1, 'ann'), (2, 'bob');";

const QString nbsp(QChar(0x00A0));

struct TextCase {
    std::string name;
    QString text;     // the editor's text
    QString message;  // the error box's text; empty when the statement runs
    QString customer; // orders' customer 1 on disk afterwards
    // Where the box says the statement fails, and the editor's cursor is
    // once the box is closed: line and column from 1.
    std::optional<std::pair<int, int>> place;
};

void PrintTo(const TextCase& c, std::ostream* out)
{
    *out << c.name;
}

class RunMessages : public ::testing::TestWithParam<TextCase> {
protected:
    RunMessages()
    {
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        DialogAnswers answers;
        answers.then(chooseFile(folder.file()));
        window.OpenBtn->click();
    }

    SqliteFolder folder{orders};
    EngineConfig config{folder.definition()};
    TMainFrm window;
};

TEST_P(RunMessages, ShowTheMessageAndLeaveTheDataAsItShould)
{
    const TextCase& c = GetParam();
    ASSERT_TRUE(window.RunBtn->isEnabled());

    EXPECT_EQ(runText(window, c.text, !c.message.isEmpty()), c.message);

    EXPECT_EQ(textOnDisk(folder.file(), "SELECT customer FROM orders WHERE id = 1"), c.customer);
    EXPECT_EQ(folder.scalar("SELECT count(*) FROM orders"), 2);
    ASSERT_NO_FATAL_FAILURE(expectCursorAt(window, c.place));
    if (!c.message.isEmpty()) {
        EXPECT_EQ(window.DBGrid1->model()->rowCount(), 0);
    }
}

std::vector<TextCase> cases()
{
    const QString update = QStringLiteral("update orders set customer = %1 where id = 1");
    return {
        // Parameters that only the engine sees: nothing is written.
        {"BareQuestionMark", update.arg("?"), "Query1: No value for parameter '?1'", "ann", {}},
        {"AtName", update.arg("@who"), "Query1: No value for parameter '@who'", "ann", {}},
        {"DollarName", update.arg("$who"), "Query1: No value for parameter '$who'", "ann", {}},
        {"DoubledColonsMakeANamedParameter", update.arg("('e' || ::w)"),
         "Query1: No value for parameter ':w'", "ann", {}},
        {"NumberedQuestionMarks", update.arg("?1 || ?1"), "Query1: No value for parameter '?1'",
         "ann", {}},
        {"ParameterInASelect", QStringLiteral("select * from orders where id = ?"),
         "Query1: No value for parameter '?1'", "ann", {}},
        {"MarkerNamedBeforeEngineParameters", update.arg("@who || :mine"),
         "Query1: No value for parameter 'mine'", "ann", {}},
        {"QuestionMarkInQuotesIsText", update.arg("'who?'"), "", "who?", {}},
        // The text as typed.
        {"NonBreakingSpaceIsStored", update.arg("'a" + nbsp + "b'"), "", "a" + nbsp + "b", {}},
        {"DoubledColonInQuotesStaysDoubled", update.arg("'a::b'"), "", "a::b", {}},
        // Where the statement fails, in the editor's lines and columns.
        {"SyntaxErrorOnTheThirdLine", QStringLiteral("SELECT *\nFROM orders WHERE\n    ORDER BY id"),
         "cannot prepare the statement: near \"ORDER\": syntax error (line 3, column 5)", "ann",
         std::pair{3, 5}},
        {"SyntaxErrorAfterMarkers",
         QStringLiteral("update orders set customer = :a,\n  id = 'x::y' || ::z || || :b"),
         "cannot prepare the statement: near \"||\": syntax error (line 2, column 25)", "ann",
         std::pair{2, 25}},
        {"SyntaxErrorAtARewrittenColon", QStringLiteral("select 1::x FROM orders"),
         "cannot prepare the statement: near \":x\": syntax error (line 1, column 9)", "ann",
         std::pair{1, 9}},
        {"SyntaxErrorAfterCyrillicText", QStringLiteral("update orders set customer = 'Ёж' WHER id = 1"),
         "cannot prepare the statement: near \"WHER\": syntax error (line 1, column 35)", "ann",
         std::pair{1, 35}},
        {"SyntaxErrorAtTheEndOfALongerLine", QStringLiteral("select 1,\n  2 +\nfrom orders"),
         "cannot prepare the statement: near \"from\": syntax error (line 3, column 1)", "ann",
         std::pair{3, 1}},
        // SQLite names no place for these; the cursor stays.
        {"MissingColumn", QStringLiteral("update orders\nset nosuch = 1"),
         "cannot prepare the statement: no such column: nosuch (a text is written in single quotes: 'text')", "ann", {}},
        {"FailureWhileRunning", QStringLiteral("update orders set id = 2 where id = 1"),
         "cannot run the statement: UNIQUE constraint failed: orders.id.", "ann", {}},
    };
}

INSTANTIATE_TEST_SUITE_P(Texts, RunMessages, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

} // namespace
