// The road of a typical use, from start to close, on the real window driven
// by clicks and typing: choose a database, read rows, update them, close.

#include "db/connection/database.h"
#include "db/widgets/dbgrid.h"
#include "db/connection/query.h"
#include "db/connection/sqltext.h"
#include "ui/Unit1.h"

#include "../db/querytesting.h"

#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

using namespace testing_db;
using namespace testing_query;

namespace {

// Replaces the editor's text by typing, as a user does.
void typeStatement(QPlainTextEdit& editor, const QString& text)
{
    editor.setFocus();
    QTest::keyClick(&editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&editor, Qt::Key_Delete);
    QTest::keyClicks(&editor, text);
}

// Whether this process holds the file open.
bool processHoldsOpen(const QString& file)
{
    const QString target = QFileInfo(file).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        if (fd.symLinkTarget() == target)
            return true;
    }
    return false;
}

TEST(TypicalUse, FromStartToClose)
{
    EngineConfig config{sqliteDefinition()};
    SqliteFolder folder{"CREATE TABLE orders(id INTEGER PRIMARY KEY, item TEXT, paid INTEGER);"
                        "INSERT INTO orders VALUES (1, 'tea', 0), (2, 'milk', 0);"};
    auto window = std::make_unique<TMainFrm>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QAbstractItemModel& grid = *window->DBGrid1->model();

    // 1. The editor holds the line "SELECT ", only "Открыть БД" is enabled, the grid is empty.
    EXPECT_EQ(sqltext::splitLines(window->Memo1->toPlainText()), QStringList{QStringLiteral("SELECT ")});
    EXPECT_TRUE(window->OpenBtn->isEnabled());
    EXPECT_FALSE(window->RunBtn->isEnabled());
    EXPECT_EQ(grid.columnCount(), 0);

    // 2, 3. The user picks the database file; DATA1 is pointed at its folder and connected.
    {
        DialogAnswers answers;
        answers.then(chooseFile(folder.file()));
        QTest::mouseClick(window->OpenBtn, Qt::LeftButton);
    }
    EXPECT_EQ(window->MainDB->params(), QStringList{QStringLiteral("path=") + folder.path()});
    EXPECT_TRUE(window->MainDB->connected());
    ASSERT_TRUE(window->RunBtn->isEnabled());

    // 4, 5. A statement that reads rows fills the grid.
    typeStatement(*window->Memo1, QStringLiteral("select item, paid from orders order by id"));
    QTest::mouseClick(window->RunBtn, Qt::LeftButton);
    EXPECT_EQ(titles(grid), (QStringList{"item", "paid"}));
    EXPECT_EQ(rows(grid), (QList<QStringList>{{"tea", "0"}, {"milk", "0"}}));

    // 6. An UPDATE empties the grid and changes the data.
    typeStatement(*window->Memo1, QStringLiteral("UPDATE orders SET paid = 1"));
    QTest::mouseClick(window->RunBtn, Qt::LeftButton);
    EXPECT_EQ(grid.columnCount(), 0);
    EXPECT_EQ(folder.scalar("SELECT count(*) FROM orders WHERE paid = 1"), 2);
    EXPECT_TRUE(processHoldsOpen(folder.file()));

    // 7. Closing the window ends it all; the connection goes with it.
    QPointer<TDatabase> database = window->MainDB;
    window->close();
    window.reset();
    EXPECT_TRUE(database.isNull());
    EXPECT_EQ(TDatabase::find(QStringLiteral("DATA1")), nullptr);
    EXPECT_FALSE(processHoldsOpen(folder.file()));
}

} // namespace
