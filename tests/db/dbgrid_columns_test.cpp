// How the grid lays out and draws its cells: column widths from titles and
// the first screen of values, the end of a too-wide value that is cut, and
// long values that are still drawn.

#include "db/widgets/griddelegate.h"
#include "db/results/gridmodel.h"

#include "gridtesting.h"

#include <QHeaderView>
#include <QImage>

using namespace testing_query;

namespace {

// The width that shows column's title whole, as the header measures it.
int titleWidth(const TDBGrid& grid, int column)
{
    return grid.horizontalHeader()->sectionSizeHint(column);
}

// The width that shows every value of column unelided, as the view measures it.
int valuesWidth(TDBGrid& grid, int column)
{
    return static_cast<QAbstractItemView&>(grid).sizeHintForColumn(column);
}

struct WidthCase {
    const char* name;
    const char* select;
    int fontPixels; // 0: the grid's own font
    enum { Minimum, Maximum, Title, Values } width;
};

class ColumnWidth : public GridTest, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(ColumnWidth, StartsFromTheTitleAndTheFirstScreenOfValues)
{
    const WidthCase& c = GetParam();
    if (c.fontPixels) {
        QFont font = grid->font();
        font.setPixelSize(c.fontPixels);
        grid->setFont(font);
        grid->horizontalHeader()->setFont(font);
    }
    data.open(QString::fromUtf8(c.select));
    ASSERT_GT(grid->model()->rowCount(), 0);
    const int width = grid->columnWidth(0);

    switch (c.width) {
    case WidthCase::Minimum:
        EXPECT_EQ(width, 40);
        break;
    case WidthCase::Maximum:
        EXPECT_EQ(width, 300);
        break;
    case WidthCase::Title:
        EXPECT_GE(width, titleWidth(*grid, 0));
        EXPECT_LE(width, titleWidth(*grid, 0) + 4);
        EXPECT_GT(width, 40);
        break;
    case WidthCase::Values:
        EXPECT_GE(width, valuesWidth(*grid, 0));
        EXPECT_LE(width, valuesWidth(*grid, 0) + 4);
        EXPECT_GT(width, titleWidth(*grid, 0));
        break;
    }
    EXPECT_LT(width, 301);
}

INSTANTIATE_TEST_SUITE_P(Columns, ColumnWidth, ::testing::Values(
    WidthCase{"NarrowTitleAndValues", "SELECT 1 AS a", 0, WidthCase::Minimum},
    WidthCase{"OnlyNulls", "SELECT NULL AS a", 0, WidthCase::Minimum},
    WidthCase{"WideTitle", "SELECT 1 AS \"total amount of the order\"", 0, WidthCase::Title},
    WidthCase{"WideText", "SELECT 'a text wider than its title' AS a", 0, WidthCase::Values},
    WidthCase{"WideCyrillicText", "SELECT 'Сумма заказа без скидки' AS a", 0, WidthCase::Values},
    WidthCase{"WideNumber", "SELECT 123456789012345678 AS n", 0, WidthCase::Values},
    WidthCase{"BlobSummary", "SELECT zeroblob(1234) AS b", 0, WidthCase::Values},
    WidthCase{"WidestOfSeveralRows", "SELECT name AS a FROM t WHERE id IN (1, 2, 12345) ORDER BY id", 0,
              WidthCase::Values},
    WidthCase{"TooWideText", "SELECT printf('%.*c', 200, 'w') AS a", 0, WidthCase::Maximum},
    WidthCase{"HugeText", "SELECT printf('%.*c', 100000, 'w') AS a", 0, WidthCase::Maximum},
    WidthCase{"InALargerFont", "SELECT 'some text' AS a", 24, WidthCase::Values},
    WidthCase{"TitleInALargerFont", "SELECT 1 AS \"a title\"", 24, WidthCase::Title},
    WidthCase{"WideValueBelowTheFirstScreen",
              "SELECT CASE WHEN id = 500 THEN 'a text wider than its title' ELSE 'x' END AS a FROM t ORDER BY id", 0,
              WidthCase::Minimum}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GridTest, EachColumnIsMeasuredOnItsOwn)
{
    data.open(QStringLiteral("SELECT 1 AS a, 'a text wider than its title' AS b, printf('%.*c', 200, 'w') AS c"));
    EXPECT_EQ(grid->columnWidth(0), 40);
    EXPECT_GE(grid->columnWidth(1), valuesWidth(*grid, 1));
    EXPECT_LT(grid->columnWidth(1), 300);
    EXPECT_EQ(grid->columnWidth(2), 300);
}

TEST_F(GridTest, DoubleClickOnATitleBorderFitsTheColumn)
{
    data.open(QStringLiteral("SELECT printf('%.*c', 80, 'w') AS a, 1 AS b"));
    QHeaderView* header = grid->horizontalHeader();
    ASSERT_EQ(grid->columnWidth(0), 300);
    const int fitted = valuesWidth(*grid, 0);
    ASSERT_GT(fitted, 300);

    const QPoint border(header->sectionViewportPosition(0) + header->sectionSize(0) - 1, header->height() / 2);
    QTest::mouseDClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, border);

    EXPECT_EQ(grid->columnWidth(0), fitted);
}

// The delegate's choices for a cell, made visible.
class InspectedDelegate : public GridDelegate {
public:
    using GridDelegate::initStyleOption;
};

struct ElideCase {
    const char* name;
    const char* expression;
    Qt::TextElideMode elide;
};

class CutValue : public GridTest, public ::testing::WithParamInterface<ElideCase> {};

TEST_P(CutValue, LosesItsStartWhenANumberAndItsEndOtherwise)
{
    const ElideCase& c = GetParam();
    data.open(QStringLiteral("SELECT %1 AS v").arg(QString::fromUtf8(c.expression)));
    InspectedDelegate delegate;
    QStyleOptionViewItem option;
    option.textElideMode = Qt::ElideRight;
    delegate.initStyleOption(&option, grid->model()->index(0, 0));
    EXPECT_EQ(option.textElideMode, c.elide);
}

INSTANTIATE_TEST_SUITE_P(Values, CutValue, ::testing::Values(
    ElideCase{"Integer", "12345678901234", Qt::ElideLeft},
    ElideCase{"Real", "-1234.5678", Qt::ElideLeft},
    ElideCase{"Text", "'some text'", Qt::ElideRight},
    ElideCase{"TextOfDigits", "'12345678901234'", Qt::ElideRight},
    ElideCase{"Blob", "zeroblob(3)", Qt::ElideRight},
    ElideCase{"Null", "NULL", Qt::ElideRight}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GridTest, TheGridDrawsCellsWithTheGridDelegate)
{
    EXPECT_TRUE(qobject_cast<GridDelegate*>(grid->itemDelegate()));
}

// Pixels of the cell's inside that are much darker than its background.
int inkIn(TDBGrid& grid, const QModelIndex& cell)
{
    const QImage image = grid.viewport()->grab().toImage();
    const QRect inside = grid.visualRect(cell).adjusted(2, 2, -2, -2);
    const int background = qGray(image.pixel(inside.topLeft()));
    int ink = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            ink += qGray(image.pixel(x, y)) < background - 80;
    return ink;
}

struct DrawCase {
    const char* name;
    const char* expression;
    bool ink;
};

class DrawnCell : public GridTest, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(DrawnCell, ShowsTheStartOfItsValue)
{
    const DrawCase& c = GetParam();
    data.open(QStringLiteral("SELECT %1 AS v").arg(QString::fromUtf8(c.expression)));
    const QModelIndex cell = grid->model()->index(0, 0);
    grid->clearSelection();
    grid->setCurrentIndex(QModelIndex());
    EXPECT_EQ(inkIn(*grid, cell) > 0, c.ink);
}

INSTANTIATE_TEST_SUITE_P(Values, DrawnCell, ::testing::Values(
    DrawCase{"EmptyText", "''", false},
    DrawCase{"Null", "NULL", false},
    DrawCase{"ShortText", "'WWW'", true},
    DrawCase{"MegabyteText", "printf('%.*c', 1000000, 'W')", true},
    DrawCase{"HundredMegabyteText", "printf('%.*c', 100000000, 'W')", true},
    DrawCase{"HundredMegabyteTextOfCyrillic", "replace(printf('%.*c', 50000000, 'W'), 'W', 'Ж')", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GridTest, ALongTextIsShownByItsStartAndAnEllipsis)
{
    data.open(QStringLiteral("SELECT 'Ж' || printf('%.*c', 100000, 'w') AS v"));
    const QString shown = grid->model()->index(0, 0).data().toString();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Жwww")));
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    EXPECT_GE(shown.size(), 2000);
    EXPECT_LE(shown.size(), 5000);
}

} // namespace
