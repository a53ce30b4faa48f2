// Ctrl+Space in the real window's editor, on both engines: the tables of
// the database (on a folder, its table files too, by stem and by file
// name), the columns of the table the text names or of its alias, and
// keywords; one match completes at once, several open a list that Return
// accepts and Esc closes; names that need quotes get them.

#include "pgdefinitiontext.h"
#include "pgserverenvironment.h"

#include "db/connection/database.h"
#include "db/editor/sqlcompletion.h"
#include "engine/connection.h"
#include "engine/cursor.h"
#include "engine/rowbatch.h"
#include "ui/Unit1.h"

#include "../db/querytesting.h"
#include "../faults/watchdog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>

#include <chrono>
#include <memory>
#include <string>

using namespace testing_db;
using namespace testing_query;

namespace {

struct CompletionCase {
    const char* name;
    bool postgres;
    QString before; // the editor's text, "|" where the cursor is
    QString after;  // once completed (after Return, when a list opens)
    QStringList list = {}; // the list offered, when it is one
};

void PrintTo(const CompletionCase& c, std::ostream* out)
{
    *out << c.name;
}

const char* const postgresTables =
    "DROP SCHEMA IF EXISTS shop CASCADE; DROP TABLE IF EXISTS sales, fresh_t;"
    "CREATE TABLE sales(id integer, customer text);"
    "CREATE SCHEMA shop; CREATE TABLE shop.\"Items\"(\"Unit Price\" numeric, sku text);";

class Completion : public ::testing::TestWithParam<CompletionCase> {
protected:
    void SetUp() override
    {
        if (GetParam().postgres) {
            server().exec(postgresTables + std::string("GRANT USAGE ON SCHEMA shop TO ") + PgServer::user);
            config.write(postgresDefinition());
        } else {
            QFile csv(QFileInfo(folder.file()).absolutePath() + QStringLiteral("/customers.csv"));
            ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
            csv.write("id,name\n1,ann\n");
            QFile other(QFileInfo(folder.file()).absolutePath() + QStringLiteral("/orders.csv"));
            ASSERT_TRUE(other.open(QIODevice::WriteOnly));
            other.write("id,total\n1,5\n");
        }
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        DialogAnswers answers;
        answers.then(chooseFile(folder.file()));
        if (GetParam().postgres)
            answers.then(answerLogin(std::nullopt, QString::fromUtf8(PgServer::password)));
        QTest::mouseClick(window->OpenBtn, Qt::LeftButton);
        ASSERT_TRUE(window->MainDB->connected());
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // The editor's text with "|" where the cursor is.
    QString shown() const
    {
        QString text = window->Memo1->toPlainText();
        return text.insert(window->Memo1->textCursor().position(), u'|');
    }
    // The tables of table files made so far on the window's connection: a
    // file is read when its table is made.
    QStringList madeTables() const
    {
        return window->MainDB->runOnConnection([&] {
            QStringList names;
            auto cursor = window->MainDB->connection()
                              .prepare("SELECT name FROM temp.sqlite_master ORDER BY name")->open();
            for (bool more = true; more;) {
                engine::RowBatch batch(1);
                more = cursor->fetch(batch, 100);
                for (std::size_t r = 0; r < batch.rowCount(); ++r)
                    names.append(QString::fromStdString(std::string(batch.value(r, 0).bytes)));
            }
            return names;
        }, window.get());
    }
    QAbstractItemView* list() const { return window->findChild<SqlCompletion*>()->completer()->popup(); }
    QStringList listed() const
    {
        QStringList names;
        const QAbstractItemModel* model = list()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            names.append(model->index(row, 0).data().toString());
        return names;
    }

    SqliteFolder folder{"CREATE TABLE sales(id INTEGER, item TEXT, \"Unit Price\" REAL);"};
    EngineConfig config{folder.definition()};
    std::unique_ptr<TMainFrm> window = std::make_unique<TMainFrm>();
    testing_faults::Watchdog watchdog{::testing::UnitTest::GetInstance()->current_test_info()->name(),
                                      std::chrono::seconds(120)};
};

TEST_P(Completion, CtrlSpaceCompletesTheNameBeforeTheCursor)
{
    const CompletionCase& c = GetParam();
    const qsizetype at = c.before.indexOf(u'|');
    window->Memo1->setPlainText(QString(c.before).remove(u'|'));
    window->Memo1->setFocus();
    QTextCursor cursor = window->Memo1->textCursor();
    cursor.setPosition(int(at));
    window->Memo1->setTextCursor(cursor);
    const QString typed = shown();

    QTest::keyClick(window->Memo1, Qt::Key_Space, Qt::ControlModifier);
    // The catalog is read on the connection's thread the first time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown() != typed || list()->isVisible(); }, 10000))
        << "nothing offered";
    if (!c.list.isEmpty()) {
        ASSERT_TRUE(list()->isVisible());
        EXPECT_EQ(listed(), c.list);
        EXPECT_EQ(shown(), typed) << "a list changes nothing until accepted";
        QTest::keyClick(list(), Qt::Key_Return);
        EXPECT_FALSE(list()->isVisible());
    }
    EXPECT_EQ(shown(), c.after);

    // The second time the catalog is at hand: Esc closes a list and keeps the text.
    window->Memo1->setPlainText(QStringLiteral("SELECT * FROM "));
    window->Memo1->moveCursor(QTextCursor::End);
    QTest::keyClick(window->Memo1, Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(list()->isVisible()) << "every table, schema and keyword";
    QTest::keyClick(list(), Qt::Key_Escape);
    EXPECT_FALSE(list()->isVisible());
    EXPECT_EQ(shown(), QStringLiteral("SELECT * FROM |"));
}

INSTANTIATE_TEST_SUITE_P(Names, Completion, ::testing::Values(
    CompletionCase{"SqliteTable", false, "SELECT * FROM sal|", "SELECT * FROM sales|"},
    CompletionCase{"SqliteTableFileByStemOrFileName", false, "SELECT * FROM cust|", "SELECT * FROM customers|",
                   {"customers", "\"customers.csv\""}},
    CompletionCase{"SqliteQuotedTableFile", false, "SELECT * FROM \"cus|", "SELECT * FROM \"customers.csv\"|"},
    CompletionCase{"SqliteColumnOfTheNamedTable", false, "SELECT it| FROM sales", "SELECT item| FROM sales"},
    CompletionCase{"SqliteColumnOfAnAliasQuoted", false, "SELECT o.un| FROM sales AS o",
                   "SELECT o.\"Unit Price\"| FROM sales AS o"},
    CompletionCase{"SqliteColumnOfATableFile", false, "SELECT c.na| FROM \"customers.csv\" c JOIN sales o",
                   "SELECT c.name| FROM \"customers.csv\" c JOIN sales o"},
    CompletionCase{"SqliteKeywordInTheCaseTyped", false, "sel|", "select|"},
    CompletionCase{"PostgresTable", true, "SELECT * FROM sal|", "SELECT * FROM sales|"},
    CompletionCase{"PostgresTableOfASchemaQuoted", true, "SELECT * FROM shop.it|", "SELECT * FROM shop.\"Items\"|"},
    CompletionCase{"PostgresColumnOfTheNamedTable", true, "SELECT custo| FROM sales", "SELECT customer| FROM sales"},
    CompletionCase{"PostgresColumnsOfAQualifiedTable", true, "SELECT i.| FROM shop.\"Items\" i",
                   "SELECT i.sku| FROM shop.\"Items\" i", {"sku", "\"Unit Price\""}},
    CompletionCase{"PostgresSchemaOrAKeyword", true, "SELECT * FROM sho|", "SELECT * FROM shop|", {"shop", "show"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The first Ctrl+Space reads the files of the tables the statement names,
// and no other; naming another reads that one too.
class CompletionOfAFolder : public Completion {};

TEST_P(CompletionOfAFolder, ReadsOnlyTheFilesTheStatementNames)
{
    window->Memo1->setPlainText(QStringLiteral("SELECT c.na FROM customers c"));
    window->Memo1->setFocus();
    QTextCursor cursor = window->Memo1->textCursor();
    cursor.setPosition(11);
    window->Memo1->setTextCursor(cursor);
    QTest::keyClick(window->Memo1, Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown() == QStringLiteral("SELECT c.name| FROM customers c"); }, 10000))
        << shown().toStdString();
    EXPECT_EQ(madeTables(), QStringList{QStringLiteral("customers.csv")});

    window->Memo1->setPlainText(QStringLiteral("SELECT tot FROM orders"));
    cursor = window->Memo1->textCursor();
    cursor.setPosition(10);
    window->Memo1->setTextCursor(cursor);
    QTest::keyClick(window->Memo1, Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown() == QStringLiteral("SELECT total| FROM orders"); }, 10000))
        << shown().toStdString();
    EXPECT_EQ(madeTables(), (QStringList{QStringLiteral("customers.csv"), QStringLiteral("orders.csv")}));
}

INSTANTIATE_TEST_SUITE_P(Sqlite, CompletionOfAFolder, ::testing::Values(CompletionCase{"Folder", false, {}, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A statement that may change the tables makes the next Ctrl+Space read them again.
class CompletionAfterARun : public Completion {};

TEST_P(CompletionAfterARun, OffersATableMadeSinceTheLastCompletion)
{
    window->Memo1->setPlainText(QStringLiteral("SELECT * FROM sal"));
    window->Memo1->setFocus();
    window->Memo1->moveCursor(QTextCursor::End);
    QTest::keyClick(window->Memo1, Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown() == QStringLiteral("SELECT * FROM sales|"); }, 10000));

    window->Memo1->setPlainText(QStringLiteral("CREATE TABLE fresh_t(x integer)"));
    QTest::mouseClick(window->RunBtn, Qt::LeftButton);
    window->Memo1->setPlainText(QStringLiteral("SELECT * FROM fresh"));
    window->Memo1->setFocus();
    window->Memo1->moveCursor(QTextCursor::End);
    QTest::keyClick(window->Memo1, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == QStringLiteral("SELECT * FROM fresh_t|"); }, 10000))
        << shown().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Engines, CompletionAfterARun, ::testing::Values(
    CompletionCase{"Sqlite", false, {}, {}}, CompletionCase{"Postgres", true, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
