// What a screen reader is told as the user works: the events Qt's
// accessibility bridge would send, captured in this process.

#include "accessibleevents.h"
#include "gridtesting.h"

#include "db/widgets/gridaccessible.h"
#include "db/widgets/gridnews.h"
#include "db/widgets/gridnotice.h"
#include "ui/Unit1.h"

#include <QPushButton>
#include <QFileDialog>

#include <QAccessible>

using namespace testing_query;

namespace {

// The bridge switches itself on once it has reached the bus.
class AccessibleGridEvents : public GridTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000))
            << "no screen reader bus: run under run-with-atspi";
    }
    QAccessibleInterface* accessible() { return QAccessible::queryAccessibleInterface(grid); }
    QAccessibleTableInterface* table() { return accessible()->tableInterface(); }
};

// Entering the grid, a reader hears the table and then the cell it stands on.
TEST_F(AccessibleGridEvents, EnteringTheGridTellsTheCurrentCellAfterTheTable)
{
    data.open(QStringLiteral("SELECT id, name FROM t WHERE id <= 3 ORDER BY id"));
    grid->setCurrentIndex(grid->model()->index(1, 1));
    before->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return before->hasFocus(); }));
    AccessibleEvents events;
    grid->setFocus(Qt::TabFocusReason);
    QTest::qWait(0);
    QCoreApplication::processEvents();

    const std::vector<AccessibleEvent> focus = events.of(QAccessible::Focus);
    ASSERT_GE(focus.size(), 2u);
    EXPECT_EQ(focus.front().role, QAccessible::Table);
    EXPECT_EQ(focus.back().role, QAccessible::Cell);
    EXPECT_EQ(focus.back().name, QStringLiteral("row 2"));
}

// A change of the selection is told for the table, and cell by cell while it is small.
TEST_F(AccessibleGridEvents, SelectionChangesAreTold)
{
    data.open(QStringLiteral("SELECT id, name FROM t ORDER BY id"));
    grid->setCurrentIndex(grid->model()->index(0, 0));
    AccessibleEvents events;
    QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_FALSE(events.of(QAccessible::SelectionWithin).empty());
    const std::vector<AccessibleEvent> added = events.of(QAccessible::SelectionAdd);
    ASSERT_FALSE(added.empty());
    EXPECT_EQ(added.back().role, QAccessible::Cell);

    events.clear();
    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(events.of(QAccessible::SelectionWithin).empty());
    EXPECT_LE(events.of(QAccessible::SelectionAdd).size(), std::size_t(GridAccessible::cellEventLimit))
        << "selecting every row sends no event per cell";
}

// The grid's news is a notification, shown anew when it has something to
// say: a statement's outcome is spoken wherever the focus is.
TEST_F(AccessibleGridEvents, AStatementsOutcomeIsAnnounced)
{
    GridNews news(data.query, data.database, *grid);
    AccessibleEvents events;
    data.query.setSqlText(QStringLiteral("UPDATE t SET name = name WHERE id <= 2"));
    data.query.execSql();
    const std::vector<AccessibleEvent> shown = events.of(QAccessible::ObjectShow);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().role, QAccessible::Notification);
    EXPECT_TRUE(shown.back().name.contains(QStringLiteral("2"))) << shown.back().name.toStdString();
    EXPECT_EQ(shown.back().name, news.notice().lines().join(QLatin1Char('\n')));
}

// A screen reader follows only the active window: after a file is chosen
// in the dialog, the main window is active again.
TEST(AccessibleWindow, IsActiveAgainAfterTheFileDialog)
{
    ASSERT_TRUE(QTest::qWaitFor([] { return QAccessible::isActive(); }, 10000));
    testing_db::EngineConfig config{testing_db::sqliteDefinition()};
    testing_db::ShopDirectory shop;
    TMainFrm window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    {
        testing_db::DialogAnswers answers;
        answers.then([&](QWidget* dialog) {
            auto* files = qobject_cast<QFileDialog*>(dialog);
            ASSERT_TRUE(files);
            ASSERT_TRUE(QTest::qWaitForWindowActive(files));
            files->selectFile(shop.filePath("shop.db"));
            static_cast<QDialog*>(files)->accept();
        });
        QTest::mouseClick(window.OpenBtn, Qt::LeftButton);
    }
    ASSERT_TRUE(window.RunBtn->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isActiveWindow(); }, 5000))
        << "active: " << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none");
}

} // namespace
