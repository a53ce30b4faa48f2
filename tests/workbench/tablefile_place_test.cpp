// "Выполнить" in the real window on a folder of table files: a failure of
// CREATE TABLE "x.csv", which SQLite runs as another statement, is placed in
// the editor's text as typed, and no file is made.

#include "db/widgets/dbgrid.h"

#include "../db/querytesting.h"
#include "../faults/faulttesting.h"
#include "editortesting.h"

#include <QDir>
#include <QFile>

#include <optional>
#include <ostream>
#include <string>

using namespace testing_db;
using namespace testing_editor;
using namespace testing_faults;
using namespace testing_query;

namespace {

struct PlaceCase {
    std::string name;
    QString text;
    QString message;
    std::pair<int, int> place;
};

void PrintTo(const PlaceCase& c, std::ostream* out)
{
    *out << c.name;
}

class TableFilePlace : public ::testing::TestWithParam<PlaceCase> {
protected:
    TableFilePlace()
    {
        QFile csv(QFileInfo(folder.file()).dir().filePath(QStringLiteral("t.csv")));
        EXPECT_TRUE(csv.open(QIODevice::WriteOnly));
        csv.write("a\n1\n");
        csv.close();
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        DialogAnswers answers;
        answers.then(chooseFile(folder.file()));
        window.OpenBtn->click();
    }

    SqliteFolder folder{"CREATE TABLE orders(id INTEGER);"};
    EngineConfig config{folder.definition()};
    TMainFrm window;
};

TEST_P(TableFilePlace, IsWhereTheEditorSaysAndMakesNoFile)
{
    const PlaceCase& c = GetParam();
    ASSERT_TRUE(window.RunBtn->isEnabled());
    EXPECT_EQ(runText(window, c.text, true), c.message);
    ASSERT_NO_FATAL_FAILURE(expectCursorAt(window, c.place));
    EXPECT_EQ(QFileInfo(folder.file()).dir().entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"data.db", "t.csv"}));
}

std::vector<PlaceCase> cases()
{
    return {
        {"SyntaxErrorInTheColumns",
         QStringLiteral("CREATE TABLE \"y.csv\" (\n  id INTEGER,\n  name TEXT,\n)"),
         "cannot prepare the statement: near \")\": syntax error (line 4, column 1)", {4, 1}},
        {"SyntaxErrorInTheSelect",
         QStringLiteral("CREATE TABLE \"y.csv\" AS\nSELECT id FROM orders WHERE )"),
         "cannot prepare the statement: near \")\": syntax error (line 2, column 29)", {2, 29}},
        {"TableFileThatExists", QStringLiteral("-- again\n  CREATE TABLE \"t.csv\" (a)"),
         "cannot prepare the statement: table \"t.csv\" already exists (line 2, column 16)", {2, 16}},
    };
}

INSTANTIATE_TEST_SUITE_P(Texts, TableFilePlace, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

} // namespace
