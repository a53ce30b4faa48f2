// The grid as a screen reader reads it: a table whose cells are asked for
// one by one through Qt's accessibility interface.

#include "gridtesting.h"


#include <QAccessible>
#include <QAccessibleInterface>
#include <QHeaderView>


using namespace testing_query;

namespace {

class GridAccessibleTest : public GridTest {
protected:
    QAccessibleInterface* accessible() { return QAccessible::queryAccessibleInterface(grid); }
    QAccessibleTableInterface* table() { return accessible()->tableInterface(); }
};

TEST_F(GridAccessibleTest, OffersTheResultAsATableOfCells)
{
    data.open(QStringLiteral("SELECT id, name FROM t WHERE id <= 3 ORDER BY id"));
    ASSERT_TRUE(table());
    EXPECT_EQ(accessible()->role(), QAccessible::Table);
    EXPECT_EQ(table()->rowCount(), 3);
    EXPECT_EQ(table()->columnCount(), 2);
    EXPECT_EQ(accessible()->childCount(), 6);

    QAccessibleInterface* cell = table()->cellAt(1, 1);
    ASSERT_TRUE(cell && cell->isValid());
    EXPECT_EQ(cell->role(), QAccessible::Cell);
    EXPECT_EQ(cell->text(QAccessible::Name), QStringLiteral("row 2"));
    EXPECT_EQ(table()->cellAt(2, 0)->text(QAccessible::Name), QStringLiteral("3"));
    ASSERT_TRUE(cell->tableCellInterface());
    EXPECT_EQ(cell->tableCellInterface()->rowIndex(), 1);
    EXPECT_EQ(cell->tableCellInterface()->columnIndex(), 1);
    EXPECT_EQ(cell->parent(), accessible());
    EXPECT_EQ(accessible()->child(3), cell);
    EXPECT_EQ(accessible()->indexOfChild(cell), 3);
    EXPECT_EQ(table()->cellAt(1, 1), cell) << "a cell asked for twice is one interface";

    const QList<QAccessibleInterface*> headers = cell->tableCellInterface()->columnHeaderCells();
    ASSERT_EQ(headers.size(), 1);
    EXPECT_EQ(headers[0]->role(), QAccessible::ColumnHeader);
    EXPECT_EQ(headers[0]->text(QAccessible::Name), QStringLiteral("name"));

    const QRect drawn = grid->visualRect(grid->model()->index(1, 1));
    EXPECT_EQ(cell->rect(), QRect(grid->viewport()->mapToGlobal(drawn.topLeft()), drawn.size()));
}

TEST_F(GridAccessibleTest, HasNoCellsOutsideTheResult)
{
    data.open(QStringLiteral("SELECT id, name FROM t WHERE id <= 3 ORDER BY id"));
    EXPECT_EQ(table()->cellAt(3, 0), nullptr);
    EXPECT_EQ(table()->cellAt(0, 2), nullptr);
    EXPECT_EQ(table()->cellAt(-1, 0), nullptr);
    EXPECT_EQ(accessible()->child(6), nullptr);

    QAccessibleInterface* cell = table()->cellAt(2, 1);
    data.open(QStringLiteral("SELECT id FROM t WHERE id = 1"));
    EXPECT_EQ(table()->rowCount(), 1);
    EXPECT_EQ(table()->columnCount(), 1);
    const QAccessible::Id id = QAccessible::uniqueId(cell);
    QAccessibleInterface* same = QAccessible::accessibleInterface(id);
    EXPECT_TRUE(!same || !same->isValid()) << "a cell the new result does not have is gone or invalid";
}

TEST_F(GridAccessibleTest, TheCurrentCellFollowsTheGridAndIsSelected)
{
    data.open(QStringLiteral("SELECT id, name FROM t WHERE id <= 10 ORDER BY id"));
    grid->setCurrentIndex(grid->model()->index(0, 1));
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Down);

    QAccessibleInterface* current = accessible()->focusChild();
    ASSERT_TRUE(current && current->tableCellInterface());
    EXPECT_EQ(current->tableCellInterface()->rowIndex(), 2);
    EXPECT_EQ(current->tableCellInterface()->columnIndex(), 1);
    EXPECT_EQ(current->text(QAccessible::Name), QStringLiteral("row 3"));
    EXPECT_TRUE(current->state().focused);
    EXPECT_TRUE(current->state().selected);
    EXPECT_FALSE(table()->cellAt(0, 1)->state().focused);
    EXPECT_FALSE(table()->cellAt(0, 1)->state().selected);
    EXPECT_EQ(table()->selectedCellCount(), 1);
    EXPECT_EQ(table()->selectedCells(), QList<QAccessibleInterface*>{current});

    ASSERT_TRUE(table()->selectRow(4));
    EXPECT_EQ(table()->selectedRows(), QList<int>{4});
    EXPECT_EQ(table()->selectedRowCount(), 1);
    EXPECT_TRUE(table()->isRowSelected(4));
    EXPECT_EQ(accessible()->focusChild()->tableCellInterface()->rowIndex(), 4);
    EXPECT_TRUE(table()->cellAt(4, 1)->tableCellInterface()->isSelected());
}

// Cells are made when asked for and not kept: asking for every row's cell
// lets the first ones go rather than keeping one per row.
TEST_F(GridAccessibleTest, KeepsNoInterfacePerRow)
{
    data.open(QStringLiteral("SELECT id FROM t ORDER BY id"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->model()->rowCount() == 25000; }, 10000));
    const QAccessible::Id first = QAccessible::uniqueId(table()->cellAt(0, 0));
    for (int row = 1; row < 25000; ++row)
        ASSERT_TRUE(table()->cellAt(row, 0)) << row;
    EXPECT_EQ(QAccessible::accessibleInterface(first), nullptr);
    QAccessibleInterface* again = table()->cellAt(0, 0);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->text(QAccessible::Name), QStringLiteral("1"));
}

// The first screen is there at once; the table grows with the grid as the
// rest arrives in the background.
TEST_F(GridAccessibleTest, RowCountGrowsAsTheBackgroundReadingGoesOn)
{
    data.open(QStringLiteral("SELECT id, name FROM t ORDER BY id"));
    EXPECT_EQ(table()->rowCount(), int(TQuery::firstRows));
    EXPECT_EQ(table()->cellAt(int(TQuery::firstRows), 0), nullptr);

    ASSERT_TRUE(QTest::qWaitFor([&] { return table()->rowCount() == 25000; }, 10000)) << table()->rowCount();
    EXPECT_EQ(table()->rowCount(), grid->model()->rowCount());
    ASSERT_TRUE(table()->cellAt(24999, 1));
    EXPECT_EQ(table()->cellAt(24999, 1)->text(QAccessible::Name), QStringLiteral("row 25000"));
}

// What the view tells the table of a change of its model (sent by the view
// only while a screen reader listens, so given here directly): rows added at
// the end keep the cells asked for before, anything else drops them.
struct ModelChangeCase {
    const char* name;
    QAccessibleTableModelChangeEvent::ModelChangeType type;
    int firstRow;
    bool cellKept;
};

void PrintTo(const ModelChangeCase& c, std::ostream* out) { *out << c.name; }

class ModelChange : public GridAccessibleTest, public ::testing::WithParamInterface<ModelChangeCase> {};

TEST_P(ModelChange, KeepsOrDropsTheCellsAskedForBefore)
{
    data.open(QStringLiteral("SELECT id, name FROM t WHERE id <= 10 ORDER BY id"));
    const QAccessible::Id id = QAccessible::uniqueId(table()->cellAt(5, 1));

    QAccessibleTableModelChangeEvent event(grid, GetParam().type);
    event.setFirstRow(GetParam().firstRow);
    event.setLastRow(GetParam().firstRow + 9);
    table()->modelChange(&event);

    EXPECT_EQ(QAccessible::accessibleInterface(id) != nullptr, GetParam().cellKept);
    EXPECT_EQ(table()->cellAt(5, 1)->text(QAccessible::Name), QStringLiteral("row 6"));
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ModelChange,
    ::testing::Values(
        ModelChangeCase{"RowsAppended", QAccessibleTableModelChangeEvent::RowsInserted, 10, true},
        ModelChangeCase{"RowsInsertedBefore", QAccessibleTableModelChangeEvent::RowsInserted, 3, false},
        ModelChangeCase{"RowsRemoved", QAccessibleTableModelChangeEvent::RowsRemoved, 0, false},
        ModelChangeCase{"ModelReset", QAccessibleTableModelChangeEvent::ModelReset, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

namespace {

// NULL is drawn as an empty cell, but a reader must tell it from an empty text.
TEST_F(GridAccessibleTest, ReadsNullAsNullAndAnEmptyTextAsNothing)
{
    data.open(QStringLiteral("SELECT NULL AS a, '' AS b, 0 AS c"));
    EXPECT_EQ(table()->cellAt(0, 0)->text(QAccessible::Name), QStringLiteral("NULL"));
    EXPECT_EQ(table()->cellAt(0, 1)->text(QAccessible::Name), QString());
    EXPECT_EQ(table()->cellAt(0, 2)->text(QAccessible::Name), QStringLiteral("0"));
}

} // namespace
