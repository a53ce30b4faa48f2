#include "ui/Unit1.h"

#include "db/connection/query.h"
#include "db/connection/datasource.h"
#include "db/widgets/dbgrid.h"
#include "db/widgets/panel.h"
#include "db/widgets/splitter.h"

#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr QPoint grip(1, 1);

class SplitterDrag : public testing::Test {
protected:
    void SetUp() override
    {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void press(TSplitter* splitter) { QTest::mousePress(splitter, Qt::LeftButton, {}, grip); }
    void moveBy(TSplitter* splitter, QPoint delta) { QTest::mouseMove(splitter, grip + delta); }
    void releaseAt(TSplitter* splitter, QPoint delta)
    {
        QTest::mouseRelease(splitter, Qt::LeftButton, {}, grip + delta);
        QCoreApplication::processEvents();
    }
    void drag(TSplitter* splitter, QPoint delta)
    {
        press(splitter);
        moveBy(splitter, delta);
        releaseAt(splitter, delta);
    }

    const QWidget* line() const { return window.findChild<QWidget*>("splitLine"); }

    // The top pane, Splitter1 and the grid share the window's height.
    void expectTopPaneHeight(int height)
    {
        EXPECT_EQ(window.Panel1->geometry(), QRect(0, 0, 520, height));
        EXPECT_EQ(window.Splitter1->geometry(), QRect(0, height, 520, 3));
        EXPECT_EQ(window.DBGrid1->geometry(), QRect(0, height + 3, 520, 325 - height - 3));
    }

    // The editor, Splitter2 and the button column share the top pane's width.
    void expectButtonColumnWidth(int width)
    {
        EXPECT_EQ(window.Panel2->geometry(), QRect(519 - width, 1, width, 75));
        EXPECT_EQ(window.Splitter2->geometry(), QRect(516 - width, 1, 3, 75));
        EXPECT_EQ(window.Memo1->geometry(), QRect(1, 1, 515 - width, 75));
    }

    TMainFrm window;
};

struct DragCase {
    const char* name;
    QPoint delta;
    QRect lineWhileDragging;  // in window coordinates
    int sizeAfterRelease;
};

std::ostream& operator<<(std::ostream& out, const DragCase& c) { return out << c.name; }

std::string caseName(const testing::TestParamInfo<DragCase>& info) { return info.param.name; }

class TopPaneDrag : public SplitterDrag, public testing::WithParamInterface<DragCase> {};

// While the mouse drags only the line moves; the sizes change on release.
TEST_P(TopPaneDrag, ResizesTheTopPaneOnRelease)
{
    const DragCase& c = GetParam();
    press(window.Splitter1);
    moveBy(window.Splitter1, c.delta);
    ASSERT_NE(line(), nullptr);
    EXPECT_TRUE(line()->isVisible());
    EXPECT_EQ(line()->geometry(), c.lineWhileDragging);
    expectTopPaneHeight(77);

    releaseAt(window.Splitter1, c.delta);
    EXPECT_EQ(line(), nullptr);
    expectTopPaneHeight(c.sizeAfterRelease);
}

INSTANTIATE_TEST_SUITE_P(Splitter1, TopPaneDrag, testing::Values(
    DragCase{"down", {0, 40}, {0, 117, 520, 3}, 117},
    DragCase{"up", {0, -20}, {0, 57, 520, 3}, 57},
    DragCase{"upToLeave31", {0, -46}, {0, 31, 520, 3}, 31},
    DragCase{"upToLeave30Collapses", {0, -47}, {0, 0, 520, 3}, 0},
    DragCase{"pastTheWindowTopCollapses", {0, -300}, {0, 0, 520, 3}, 0},
    DragCase{"sidewaysOnlyChangesNothing", {150, 0}, {0, 77, 520, 3}, 77},
    DragCase{"pastTheBottomLeavesTheGrid30", {0, 1000}, {0, 292, 520, 3}, 292}), caseName);

class ButtonColumnDrag : public SplitterDrag, public testing::WithParamInterface<DragCase> {};

TEST_P(ButtonColumnDrag, ResizesTheButtonColumnOnRelease)
{
    const DragCase& c = GetParam();
    press(window.Splitter2);
    moveBy(window.Splitter2, c.delta);
    ASSERT_NE(line(), nullptr);
    EXPECT_EQ(line()->geometry(), c.lineWhileDragging);
    expectButtonColumnWidth(94);

    releaseAt(window.Splitter2, c.delta);
    EXPECT_EQ(line(), nullptr);
    expectButtonColumnWidth(c.sizeAfterRelease);
}

// The column's minimum width of 92 applies after a drag, also after a collapse.
INSTANTIATE_TEST_SUITE_P(Splitter2, ButtonColumnDrag, testing::Values(
    DragCase{"left", {-50, 0}, {372, 1, 3, 75}, 144},
    DragCase{"rightBy1", {1, 0}, {423, 1, 3, 75}, 93},
    DragCase{"rightBelowTheMinimum", {10, 0}, {432, 1, 3, 75}, 92},
    DragCase{"rightToLeave30Collapses", {64, 0}, {516, 1, 3, 75}, 92},
    DragCase{"farRightPastTheWindow", {500, 0}, {516, 1, 3, 75}, 92},
    DragCase{"farLeftLeavesTheEditor30", {-1000, 0}, {31, 1, 3, 75}, 485}), caseName);

TEST_F(SplitterDrag, EscCancelsTheDrag)
{
    for (TSplitter* splitter : {window.Splitter1, window.Splitter2}) {
        press(splitter);
        moveBy(splitter, {-40, -40});
        ASSERT_TRUE(splitter->dragging());
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window,
                        Qt::Key_Escape);
        EXPECT_FALSE(splitter->dragging());
        EXPECT_EQ(line(), nullptr);
        releaseAt(splitter, {-40, -40});
    }
    expectTopPaneHeight(77);
    expectButtonColumnWidth(94);
}

TEST_F(SplitterDrag, CollapsedTopPaneCanBeDraggedOpenAgain)
{
    drag(window.Splitter1, {0, -60});
    expectTopPaneHeight(0);
    drag(window.Splitter1, {0, 50});
    expectTopPaneHeight(50);
}

TEST_F(SplitterDrag, DraggedSizesSurviveResizingTheWindow)
{
    drag(window.Splitter1, {0, 20});
    drag(window.Splitter2, {-30, 0});
    window.resize(700, 500);
    QTRY_COMPARE(window.size(), QSize(700, 500));
    QCoreApplication::processEvents();
    EXPECT_EQ(window.Panel1->geometry(), QRect(0, 0, 700, 97));
    EXPECT_EQ(window.DBGrid1->geometry(), QRect(0, 100, 700, 400));
    EXPECT_EQ(window.Panel2->geometry(), QRect(575, 1, 124, 95));
    EXPECT_EQ(window.Memo1->geometry(), QRect(1, 1, 571, 95));
}

TEST_F(SplitterDrag, CursorsShowTheDirection)
{
    EXPECT_EQ(window.Splitter1->cursor().shape(), Qt::SplitVCursor);
    EXPECT_EQ(window.Splitter2->cursor().shape(), Qt::SplitHCursor);
}

TEST_F(SplitterDrag, OtherButtonsDoNotDrag)
{
    QTest::mousePress(window.Splitter1, Qt::RightButton, {}, grip);
    EXPECT_FALSE(window.Splitter1->dragging());
    QTest::mouseRelease(window.Splitter1, Qt::RightButton, {}, grip);
    expectTopPaneHeight(77);
}

} // namespace
