#include "db/widgets/panel.h"
#include "db/widgets/splitter.h"

#include <QBoxLayout>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct SideCase {
    const char* name;
    TSplitter::Side side;
    QPoint delta;
    int paneSize;
};

std::ostream& operator<<(std::ostream& out, const SideCase& c) { return out << c.name; }

// A 400 x 400 window: a pane of 100 aligned to the splitter's side, the
// splitter, and a filler that takes the rest.
class SplitterSide : public testing::TestWithParam<SideCase> {
protected:
    void SetUp() override
    {
        const TSplitter::Side side = GetParam().side;
        const bool vertical = side == TSplitter::Top || side == TSplitter::Bottom;
        auto* layout = new QBoxLayout(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, &window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        pane = new TPanel;
        pane->setPreferredSize({100, 100});
        pane->setSizePolicy(vertical ? QSizePolicy::Preferred : QSizePolicy::Fixed,
                            vertical ? QSizePolicy::Fixed : QSizePolicy::Preferred);
        splitter = new TSplitter;
        splitter->setSide(side);
        splitter->setMinimumSize(vertical ? QSize(0, 3) : QSize(3, 0));
        splitter->setMaximumSize(vertical ? QSize(QWIDGETSIZE_MAX, 3) : QSize(3, QWIDGETSIZE_MAX));
        auto* filler = new QWidget;
        filler->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        const bool paneFirst = side == TSplitter::Top || side == TSplitter::Left;
        for (QWidget* w : paneFirst ? QList<QWidget*>{pane, splitter, filler}
                                    : QList<QWidget*>{filler, splitter, pane})
            layout->addWidget(w);
        window.resize(400, 400);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    int paneSize() const
    {
        const TSplitter::Side side = GetParam().side;
        return side == TSplitter::Top || side == TSplitter::Bottom ? pane->height() : pane->width();
    }

    QWidget window;
    TPanel* pane = nullptr;
    TSplitter* splitter = nullptr;
};

TEST_P(SplitterSide, ResizesThePaneOnItsSide)
{
    ASSERT_EQ(paneSize(), 100);
    QTest::mousePress(splitter, Qt::LeftButton, {}, {1, 1});
    QTest::mouseMove(splitter, QPoint(1, 1) + GetParam().delta);
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, QPoint(1, 1) + GetParam().delta);
    QCoreApplication::processEvents();
    EXPECT_EQ(paneSize(), GetParam().paneSize);
}

INSTANTIATE_TEST_SUITE_P(Side, SplitterSide, testing::Values(
    SideCase{"topDown", TSplitter::Top, {0, 20}, 120},
    SideCase{"bottomUp", TSplitter::Bottom, {0, -20}, 120},
    SideCase{"bottomDownCollapses", TSplitter::Bottom, {0, 70}, 0},
    SideCase{"leftRight", TSplitter::Left, {20, 0}, 120},
    SideCase{"leftLeftCollapses", TSplitter::Left, {-75, 0}, 0},
    SideCase{"rightLeft", TSplitter::Right, {-20, 0}, 120},
    SideCase{"rightPastTheFarEdgeKeepsTheFiller30", TSplitter::Right, {-1000, 0}, 367}),
    [](const testing::TestParamInfo<SideCase>& info) { return std::string(info.param.name); });

TEST(Splitter, WithoutAPaneBesideItDoesNotDrag)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* other = new QWidget;
    auto* splitter = new TSplitter;
    splitter->setSide(TSplitter::Top);
    layout->addWidget(other);
    layout->addWidget(splitter);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect before = other->geometry();

    QTest::mousePress(splitter, Qt::LeftButton, {}, {1, 1});
    EXPECT_FALSE(splitter->dragging());
    QTest::mouseMove(splitter, {1, 40});
    QTest::mouseRelease(splitter, Qt::LeftButton, {}, {1, 40});
    EXPECT_EQ(other->geometry(), before);
}

} // namespace
