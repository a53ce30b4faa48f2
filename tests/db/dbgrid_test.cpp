#include "db/results/gridmodel.h"

#include "gridtesting.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QScrollBar>

using namespace testing_query;

namespace {

TEST_F(GridTest, ShowsWhatTheQueryHasOpenAndNothingWhileClosed)
{
    EXPECT_EQ(grid->model()->columnCount(), 0);
    data.open(QStringLiteral("SELECT name, id FROM t WHERE id <= 2 ORDER BY id"));
    EXPECT_EQ(titles(*grid->model()), (QStringList{"name", "id"}));
    EXPECT_EQ(rows(*grid->model()), (QList<QStringList>{{"row 1", "1"}, {"row 2", "2"}}));

    data.query.close();
    EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_EQ(grid->model()->columnCount(), 0);
}

TEST_F(GridTest, ADataSourceLinkedToAnOpenQueryShowsItAtOnce)
{
    data.open(QStringLiteral("SELECT id FROM t WHERE id = 7"));
    TDataSource other;
    other.setDataSet(&data.query);
    TDBGrid second;
    second.setDataSource(&other);
    EXPECT_EQ(rows(*second.model()), (QList<QStringList>{{"7"}}));

    other.setDataSet(nullptr);
    EXPECT_EQ(second.model()->columnCount(), 0);
}

struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
};

class ReadOnlyKey : public GridTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ReadOnlyKey, ChangesNothingAndShowsNothing)
{
    const KeyCase& c = GetParam();
    data.open(QStringLiteral("SELECT id, name FROM t ORDER BY id"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->model()->rowCount() == 25000; }, 10000))
        << "the background reading did not end";
    const QModelIndex start = grid->model()->index(1, 1);
    grid->setCurrentIndex(start);
    const int rowsBefore = grid->model()->rowCount();

    if (c.text)
        QTest::keyClicks(grid, QString::fromUtf8(c.text));
    else
        QTest::keyClick(grid, c.key, c.modifiers);
    QCoreApplication::processEvents();

    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(grid->findChildren<QLineEdit*>().isEmpty()) << "a cell editor opened";
    EXPECT_EQ(grid->currentIndex(), start);
    EXPECT_EQ(grid->model()->rowCount(), rowsBefore);
    EXPECT_EQ(start.data().toString(), QStringLiteral("row 2"));
    EXPECT_EQ(data.folder.scalar("SELECT count(*) FROM t"), 25000);
    EXPECT_EQ(data.folder.scalar("SELECT count(*) FROM t WHERE name <> 'row ' || id"), 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, ReadOnlyKey, ::testing::Values(
    KeyCase{"TypingText", Qt::Key_unknown, Qt::NoModifier, "row 3"},
    KeyCase{"TypingADigit", Qt::Key_unknown, Qt::NoModifier, "9"},
    KeyCase{"F2", Qt::Key_F2, Qt::NoModifier, nullptr},
    KeyCase{"Enter", Qt::Key_Return, Qt::NoModifier, nullptr},
    KeyCase{"Insert", Qt::Key_Insert, Qt::NoModifier, nullptr},
    KeyCase{"CtrlDelete", Qt::Key_Delete, Qt::ControlModifier, nullptr},
    KeyCase{"Delete", Qt::Key_Delete, Qt::NoModifier, nullptr},
    KeyCase{"Backspace", Qt::Key_Backspace, Qt::NoModifier, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GridTest, TabMovesBetweenCellsAndNotOutOfTheGrid)
{
    data.open(QStringLiteral("SELECT id, name FROM t WHERE id <= 2 ORDER BY id"));
    QAbstractItemModel& model = *grid->model();
    grid->setCurrentIndex(model.index(0, 0));

    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_EQ(grid->currentIndex(), model.index(0, 1));
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_EQ(grid->currentIndex(), model.index(1, 0));
    QTest::keyClick(grid, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(grid->currentIndex(), model.index(0, 1));

    grid->setCurrentIndex(model.index(1, 1));
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_TRUE(grid->hasFocus());
}

struct FocusKeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    enum { Before, Grid, After } focus;
};

class FocusKey : public GridTest, public ::testing::WithParamInterface<FocusKeyCase> {};

TEST_P(FocusKey, MovesBetweenCellsOrLeavesTheGrid)
{
    const FocusKeyCase& c = GetParam();
    data.open(QStringLiteral("SELECT id, name FROM t WHERE id <= 2 ORDER BY id"));
    const QModelIndex start = grid->model()->index(0, 1);
    grid->setCurrentIndex(start);

    QTest::keyClick(grid, c.key, c.modifiers);

    QWidget* const expected[] = {before, grid, after};
    EXPECT_EQ(QApplication::focusWidget(), expected[c.focus]);
    EXPECT_EQ(grid->currentIndex() != start, c.focus == FocusKeyCase::Grid) << "the current cell moves only on Tab";
}

INSTANTIATE_TEST_SUITE_P(Keys, FocusKey, ::testing::Values(
    FocusKeyCase{"Tab", Qt::Key_Tab, Qt::NoModifier, FocusKeyCase::Grid},
    FocusKeyCase{"ShiftTab", Qt::Key_Backtab, Qt::ShiftModifier, FocusKeyCase::Grid},
    FocusKeyCase{"CtrlTab", Qt::Key_Tab, Qt::ControlModifier, FocusKeyCase::After},
    FocusKeyCase{"CtrlShiftTab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, FocusKeyCase::Before},
    FocusKeyCase{"CtrlShiftTabAsTab", Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, FocusKeyCase::Before}),
    [](const auto& info) { return std::string(info.param.name); });

struct FewCellsCase {
    const char* name;
    const char* select; // nullptr: no result open
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

class FewCells : public GridTest, public ::testing::WithParamInterface<FewCellsCase> {};

// With one cell or none there is no other cell to go to; the focus stays.
TEST_P(FewCells, TabStaysInTheGrid)
{
    const FewCellsCase& c = GetParam();
    if (c.select)
        data.open(QString::fromUtf8(c.select));
    const QModelIndex start = grid->currentIndex();

    QTest::keyClick(grid, c.key, c.modifiers);

    EXPECT_EQ(QApplication::focusWidget(), grid);
    EXPECT_EQ(grid->currentIndex(), start);
}

INSTANTIATE_TEST_SUITE_P(Keys, FewCells, ::testing::Values(
    FewCellsCase{"TabWithNoResult", nullptr, Qt::Key_Tab, Qt::NoModifier},
    FewCellsCase{"ShiftTabWithNoResult", nullptr, Qt::Key_Backtab, Qt::ShiftModifier},
    FewCellsCase{"TabWithColumnsButNoRows", "SELECT id, name FROM t WHERE id < 0", Qt::Key_Tab, Qt::NoModifier},
    FewCellsCase{"TabOnTheOnlyCell", "SELECT id FROM t WHERE id = 1", Qt::Key_Tab, Qt::NoModifier},
    FewCellsCase{"ShiftTabOnTheOnlyCell", "SELECT id FROM t WHERE id = 1", Qt::Key_Backtab, Qt::ShiftModifier}),
    [](const auto& info) { return std::string(info.param.name); });

// The first screen shows at once; the rest arrives in the background and
// the scroll bar grows to cover the true total.
TEST_F(GridTest, RowsArriveInTheBackgroundUpToTheTrueTotal)
{
    data.open(QStringLiteral("SELECT id, name FROM t ORDER BY id"));
    EXPECT_EQ(grid->model()->rowCount(), int(TQuery::firstRows));

    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->model()->rowCount() == 25000; }, 10000))
        << grid->model()->rowCount();
    EXPECT_FALSE(grid->model()->canFetchMore(QModelIndex()));
    QCoreApplication::processEvents(); // the grid lays out its new rows
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    EXPECT_GT(grid->rowAt(0), 24900);
    const int bottom = grid->rowAt(grid->viewport()->height() - 1);
    EXPECT_TRUE(bottom == -1 || bottom == 24999) << bottom;
    EXPECT_EQ(grid->model()->index(24999, 1).data().toString(), QStringLiteral("row 25000"));
}

TEST_F(GridTest, CtrlEndGoesToTheTrueLastRow)
{
    data.open(QStringLiteral("SELECT id, name FROM t ORDER BY id"));
    grid->setCurrentIndex(grid->model()->index(0, 1));

    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);

    const QModelIndex current = grid->currentIndex();
    EXPECT_EQ(grid->model()->rowCount(), 25000);
    EXPECT_FALSE(grid->model()->canFetchMore(QModelIndex()));
    EXPECT_EQ(current.row(), 24999);
    EXPECT_EQ(current.column(), 1);
    EXPECT_EQ(current.data().toString(), QStringLiteral("row 25000"));
    EXPECT_TRUE(grid->viewport()->rect().intersects(grid->visualRect(current)));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The indicator is a header of the rows on screen, never one of every row;
// after Ctrl+End its sections are the last rows and it marks the last one.
TEST_F(GridTest, TheRowIndicatorHoldsOnlyTheRowsOnScreen)
{
    data.open(QStringLiteral("SELECT id FROM t ORDER BY id"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->model()->rowCount() == 25000; }, 10000));
    QCoreApplication::processEvents();
    const int onScreen = grid->viewport()->height() / grid->rowHeight() + 1;
    QHeaderView* indicator = grid->verticalHeader();
    EXPECT_GT(indicator->count(), 0);
    EXPECT_LE(indicator->count(), onScreen);

    QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_LE(indicator->count(), onScreen);
    const int top = grid->rowAt(0);
    const int lastSection = indicator->logicalIndexAt(grid->visualRect(grid->currentIndex()).center().y());
    ASSERT_EQ(top + lastSection, 24999);
    EXPECT_FALSE(indicator->model()->headerData(lastSection, Qt::Vertical).toString().isEmpty());
    EXPECT_TRUE(indicator->model()->headerData(0, Qt::Vertical).toString().isEmpty());
}

TEST_F(GridTest, TheRowIndicatorFollowsTheCurrentRow)
{
    data.open(QStringLiteral("SELECT id FROM t ORDER BY id"));
    QAbstractItemModel& model = *grid->model();
    EXPECT_FALSE(model.headerData(0, Qt::Vertical).toString().isEmpty());

    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_TRUE(model.headerData(0, Qt::Vertical).toString().isEmpty());
    EXPECT_FALSE(model.headerData(1, Qt::Vertical).toString().isEmpty());
}

} // namespace
