// Ctrl+C in the grid: what the clipboard holds afterwards, for one cell and
// for blocks of cells selected with the keyboard and the mouse.

#include "db/results/gridmodel.h"
#include "engine/results/resultcache.h"
#include "db/connection/resultdrain.h"

#include "gridtesting.h"

#include <QClipboard>
#include <QHeaderView>
#include <QMimeData>

#include <functional>

using namespace testing_query;

namespace {

// Three rows of every kind of value, with texts that need quoting.
constexpr const char* mixedRows =
    "WITH r(id, name, amount, data) AS (VALUES (1, 'one', 1.5, X'0102'), (2, 'tab' || char(9) || 'here', NULL, NULL),"
    " (3, 'say \"hi\"' || char(10) || 'bye', -2.25, X'')) SELECT * FROM r ORDER BY id";

void press(TDBGrid& grid, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(&grid, key, modifiers);
}

void copy(TDBGrid& grid)
{
    press(grid, Qt::Key_C, Qt::ControlModifier);
}

struct CopyCase {
    const char* name;
    int row, column;                      // the current cell to start from
    std::function<void(TDBGrid&)> select; // then this, then Ctrl+C
    QString clipboard;
};

class CopiedCells : public GridTest, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(CopiedCells, ReachTheClipboardAsText)
{
    const CopyCase& c = GetParam();
    data.open(QString::fromUtf8(mixedRows));
    grid->setCurrentIndex(grid->model()->index(c.row, c.column));
    if (c.select)
        c.select(*grid);
    QGuiApplication::clipboard()->setText(QStringLiteral("what was there before"));

    copy(*grid);

    EXPECT_EQ(QGuiApplication::clipboard()->text(), c.clipboard);
}

const QString everything = QStringLiteral(
    "id\tname\tamount\tdata\n"
    "1\tone\t1.5\t0102\n"
    "2\t\"tab\there\"\t\t\n"
    "3\t\"say \"\"hi\"\"\nbye\"\t-2.25\t\n");

INSTANTIATE_TEST_SUITE_P(Selections, CopiedCells, ::testing::Values(
    CopyCase{"NullCell", 1, 2, nullptr, ""},
    CopyCase{"EmptyBlobCell", 2, 3, nullptr, ""},
    CopyCase{"TextCell", 0, 1, nullptr, "one"},
    CopyCase{"TextCellWithATabIsCopiedAsItIs", 1, 1, nullptr, "tab\there"},
    CopyCase{"NumberCell", 2, 2, nullptr, "-2.25"},
    CopyCase{"BlobCellInHex", 0, 3, nullptr, "0102"},
    CopyCase{"TwoRowsWithShiftDown", 0, 0, [](TDBGrid& g) { press(g, Qt::Key_Down, Qt::ShiftModifier); },
             "id\n1\n2\n"},
    CopyCase{"TwoColumnsWithShiftRight", 0, 0, [](TDBGrid& g) { press(g, Qt::Key_Right, Qt::ShiftModifier); },
             "id\tname\n1\tone\n"},
    CopyCase{"BlockUpwards", 2, 2,
             [](TDBGrid& g) {
                 press(g, Qt::Key_Up, Qt::ShiftModifier);
                 press(g, Qt::Key_Left, Qt::ShiftModifier);
             },
             "name\tamount\n\"tab\there\"\t\n\"say \"\"hi\"\"\nbye\"\t-2.25\n"},
    CopyCase{"ShiftClick", 0, 1,
             [](TDBGrid& g) {
                 QTest::mouseClick(g.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                                   g.visualRect(g.model()->index(1, 2)).center());
             },
             "name\tamount\none\t1.5\n\"tab\there\"\t\n"},
    CopyCase{"EverythingWithCtrlA", 1, 1, [](TDBGrid& g) { press(g, Qt::Key_A, Qt::ControlModifier); }, everything},
    CopyCase{"ARowByItsIndicator", 0, 0,
             [](TDBGrid& g) {
                 QHeaderView* rows = g.verticalHeader();
                 QTest::mouseClick(rows->viewport(), Qt::LeftButton, Qt::NoModifier,
                                   QPoint(rows->width() / 2, rows->sectionViewportPosition(2) + rows->sectionSize(2) / 2));
             },
             "id\tname\tamount\tdata\n3\t\"say \"\"hi\"\"\nbye\"\t-2.25\t\n"},
    CopyCase{"AColumnByItsTitle", 0, 0,
             [](TDBGrid& g) {
                 QHeaderView* titles = g.horizontalHeader();
                 QTest::mouseClick(titles->viewport(), Qt::LeftButton, Qt::NoModifier,
                                   QPoint(titles->sectionViewportPosition(2) + titles->sectionSize(2) / 2, titles->height() / 2));
             },
             "amount\n1.5\n\n-2.25\n"},
    CopyCase{"ColumnsInTheOrderShown", 0, 0,
             [](TDBGrid& g) {
                 g.horizontalHeader()->moveSection(0, 3);
                 press(g, Qt::Key_A, Qt::ControlModifier);
             },
             "name\tamount\tdata\tid\none\t1.5\t0102\t1\n\"tab\there\"\t\t\t2\n"
             "\"say \"\"hi\"\"\nbye\"\t-2.25\t\t3\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GridTest, ABlobCellIsCopiedAlsoAsItsBytes)
{
    data.open(QStringLiteral("SELECT X'00FF0A41' AS data"));
    grid->setCurrentIndex(grid->model()->index(0, 0));
    copy(*grid);
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->data(QStringLiteral("application/octet-stream")), QByteArray("\x00\xff\x0a\x41", 4));
    EXPECT_EQ(copied->text(), QStringLiteral("00ff0a41"));
}

TEST_F(GridTest, ALongValueIsCopiedWhole)
{
    data.open(QStringLiteral("SELECT printf('%.*c', 1000000, 'w') || 'end' AS v"));
    grid->setCurrentIndex(grid->model()->index(0, 0));
    copy(*grid);
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_EQ(copied.size(), 1000003);
    EXPECT_TRUE(copied.endsWith(QStringLiteral("wwend")));
}

TEST_F(GridTest, CopyingReadsNoRowsBeyondTheSelection)
{
    data.open(QStringLiteral("SELECT id, name FROM t ORDER BY id"));
    // The rows read in the background would arrive during the copy; with the
    // reading stopped, what the result holds is what a copy may give.
    ResultDrain& reader = *data.query.reader();
    reader.stop();
    for (int i = 0; i < 500 && reader.running(); ++i)
        QTest::qWait(10);
    ASSERT_FALSE(reader.running());
    QTest::qWait(2 * ResultDrain::announceIntervalMs); // rows read before the stop are announced
    ResultCache& result = *grid->gridModel()->result();
    const std::size_t read = result.rowCount();
    ASSERT_EQ(grid->model()->rowCount(), qsizetype(read));
    grid->setCurrentIndex(grid->model()->index(0, 0));

    press(*grid, Qt::Key_A, Qt::ControlModifier);
    copy(*grid);

    const QStringList lines = QGuiApplication::clipboard()->text().split(u'\n');
    EXPECT_EQ(result.rowCount(), read);
    ASSERT_EQ(lines.size(), qsizetype(read) + 2) << "the titles, each row read, and the end of the last line";
    EXPECT_EQ(lines[1], QStringLiteral("1\trow 1"));
    EXPECT_EQ(lines[qsizetype(read)], QStringLiteral("%1\trow %1").arg(read));
}

TEST_F(GridTest, CopyingAnEmptyGridLeavesTheClipboardAlone)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    copy(*grid);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

} // namespace
