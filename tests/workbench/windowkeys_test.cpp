// The keys of the real window: Ctrl+Enter in the editor runs the statement,
// Ctrl+Tab leaves the grid, Ctrl+C copies from it.

#include "db/connection/database.h"
#include "db/widgets/dbgrid.h"
#include "db/connection/query.h"
#include "ui/Unit1.h"

#include "../db/querytesting.h"

#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace testing_db;
using namespace testing_query;

namespace {

class WindowKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    void chooseDatabase()
    {
        DialogAnswers answers;
        answers.then(chooseFile(folder.file()));
        QTest::mouseClick(window.OpenBtn, Qt::LeftButton);
        ASSERT_TRUE(window.RunBtn->isEnabled());
        // The window is active again once the file dialog has gone.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Puts text into the editor and gives it the focus, the cursor at the end.
    void edit(const QString& text)
    {
        window.Memo1->setPlainText(text);
        window.Memo1->setFocus();
        window.Memo1->moveCursor(QTextCursor::End);
    }

    EngineConfig config{sqliteDefinition()};
    SqliteFolder folder{"CREATE TABLE orders(id INTEGER PRIMARY KEY, item TEXT, paid INTEGER);"
                        "INSERT INTO orders VALUES (1, 'tea', NULL), (2, 'milk', 1);"};
    TMainFrm window;
};

struct RunKeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* statement;
    QList<QStringList> rows;
    QString message; // the error box's text, or none
};

class RunKey : public WindowKeys, public ::testing::WithParamInterface<RunKeyCase> {};

TEST_P(RunKey, InTheEditorRunsTheStatementAsTheButtonDoes)
{
    const RunKeyCase& c = GetParam();
    chooseDatabase();
    const QString text = QString::fromUtf8(c.statement);
    edit(text);

    QString shown;
    {
        DialogAnswers answers;
        if (!c.message.isEmpty())
            answers.then(closeErrorBox(&shown));
        QTest::keyClick(window.Memo1, c.key, c.modifiers);
    }

    EXPECT_EQ(shown, c.message);
    EXPECT_EQ(rows(*window.DBGrid1->model()), c.rows);
    EXPECT_EQ(window.Memo1->toPlainText(), text) << "the key typed nothing";
    EXPECT_EQ(folder.scalar("SELECT count(*) FROM orders"), 2);
}

INSTANTIATE_TEST_SUITE_P(Keys, RunKey, ::testing::Values(
    RunKeyCase{"CtrlReturn", Qt::Key_Return, Qt::ControlModifier, "SELECT item FROM orders ORDER BY id",
               {{"tea"}, {"milk"}}, ""},
    RunKeyCase{"CtrlKeypadEnter", Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier,
               "select id from orders where id = 2", {{"2"}}, ""},
    RunKeyCase{"AFailureShowsTheErrorBox", Qt::Key_Return, Qt::ControlModifier,
               "SELECT * FROM orders WHERE id = :id", {}, "Query1: No value for parameter 'id'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowKeys, CtrlEnterDoesNothingWhileTheRunButtonIsDisabled)
{
    ASSERT_FALSE(window.RunBtn->isEnabled());
    edit(QStringLiteral("SELECT 1"));
    {
        DialogAnswers noDialogExpected;
        QTest::keyClick(window.Memo1, Qt::Key_Return, Qt::ControlModifier);
    }
    EXPECT_FALSE(window.MainDB->connected());
    EXPECT_FALSE(window.Query1->active());
    EXPECT_EQ(window.Memo1->toPlainText(), QStringLiteral("SELECT 1"));
}

TEST_F(WindowKeys, CtrlEnterOutsideTheEditorRunsNothing)
{
    chooseDatabase();
    edit(QStringLiteral("SELECT item FROM orders"));
    window.DBGrid1->setFocus();
    QTest::keyClick(window.DBGrid1, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_FALSE(window.Query1->active());
}

TEST_F(WindowKeys, CtrlTabLeavesTheGridToTheNextAndPreviousControl)
{
    chooseDatabase();
    edit(QStringLiteral("SELECT id, item FROM orders ORDER BY id"));
    QTest::keyClick(window.Memo1, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(window.DBGrid1->model()->rowCount(), 2);

    window.DBGrid1->setFocus();
    QTest::keyClick(window.DBGrid1, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), window.OpenBtn);

    window.DBGrid1->setFocus();
    QTest::keyClick(window.DBGrid1, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), window.Memo1);
}

TEST_F(WindowKeys, CtrlCOnANullCellCopiesAnEmptyText)
{
    chooseDatabase();
    edit(QStringLiteral("SELECT item, paid FROM orders ORDER BY id"));
    QTest::keyClick(window.Memo1, Qt::Key_Return, Qt::ControlModifier);
    window.DBGrid1->setFocus();
    window.DBGrid1->setCurrentIndex(window.DBGrid1->model()->index(0, 1));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    QTest::keyClick(window.DBGrid1, Qt::Key_C, Qt::ControlModifier);

    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}

} // namespace
