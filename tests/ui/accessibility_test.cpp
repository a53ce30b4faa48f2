// The window as a screen reader walks it: no control sits inside anything a
// reader takes for a window of its own, the splitters are named and move
// with the keyboard, and the palette's text reaches the contrast a reader
// needs, light or dark.

#include "ui/Unit1.h"

#include "../db/databasetesting.h"
#include "modalboxcloser.h"

#include "db/widgets/dbgrid.h"
#include "db/widgets/panel.h"
#include "db/widgets/readablepalette.h"
#include "db/widgets/splitter.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace {

class WindowAccessibility : public testing::Test {
protected:
    WindowAccessibility()
    {
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    TMainFrm window;
};

// A frame or window role between a control and the main window makes a
// screen reader ignore the control's focus.
TEST_F(WindowAccessibility, NoWindowLikeRoleStandsAboveAControl)
{
    const QWidget* controls[] = {window.Memo1, window.OpenBtn, window.RunBtn, window.DBGrid1};
    for (const QWidget* control : controls) {
        QAccessibleInterface* top = QAccessible::queryAccessibleInterface(&window);
        for (QAccessibleInterface* above = QAccessible::queryAccessibleInterface(const_cast<QWidget*>(control))->parent();
             above && above != top; above = above->parent()) {
            EXPECT_NE(above->role(), QAccessible::Border) << control->objectName().toStdString();
            EXPECT_NE(above->role(), QAccessible::Window) << control->objectName().toStdString();
            EXPECT_FALSE(above->text(QAccessible::Name).isEmpty())
                << "an unnamed grouping above " << control->objectName().toStdString();
        }
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window.Panel1)->role(), QAccessible::Grouping);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window.Panel2)->role(), QAccessible::Grouping);
}

struct SplitterCase {
    const char* name;
    TSplitter* TMainFrm::*splitter;
    TPanel* TMainFrm::*pane;
    Qt::Key grow;
    Qt::Key shrink;
    bool vertical;
};

void PrintTo(const SplitterCase& c, std::ostream* out) { *out << c.name; }

class SplitterKeys : public WindowAccessibility, public testing::WithParamInterface<SplitterCase> {
protected:
    TSplitter* splitter() { return window.*GetParam().splitter; }
    int paneSize() { return GetParam().vertical ? (window.*GetParam().pane)->height() : (window.*GetParam().pane)->width(); }
};

TEST_P(SplitterKeys, IsANamedSplitterWhoseValueIsThePaneSize)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(splitter());
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::Splitter);
    EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty());
    ASSERT_TRUE(accessible->valueInterface());
    EXPECT_EQ(accessible->valueInterface()->currentValue().toInt(), paneSize());
}

// F8 gives the keyboard to the splitters in turn; the arrows move the one
// that has it, Esc gives the focus back to where it was.
TEST_P(SplitterKeys, MovesWithTheArrowsAndGivesTheFocusBack)
{
    window.Memo1->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.Memo1->hasFocus(); }));
    QTest::keyClick(&window, Qt::Key_F8);
    if (splitter() == window.Splitter2)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F8);
    ASSERT_TRUE(splitter()->hasFocus());

    const int before = paneSize();
    QTest::keyClick(splitter(), GetParam().grow);
    EXPECT_EQ(paneSize(), before + TSplitter::keyStep);
    QTest::keyClick(splitter(), GetParam().shrink, Qt::ShiftModifier);
    EXPECT_EQ(paneSize(), before + TSplitter::keyStep - 1);

    QTest::keyClick(splitter(), Qt::Key_Escape);
    EXPECT_TRUE(window.Memo1->hasFocus());
}

INSTANTIATE_TEST_SUITE_P(
    Window, SplitterKeys,
    testing::Values(SplitterCase{"Splitter1", &TMainFrm::Splitter1, &TMainFrm::Panel1, Qt::Key_Down, Qt::Key_Up, true},
                    SplitterCase{"Splitter2", &TMainFrm::Splitter2, &TMainFrm::Panel2, Qt::Key_Left, Qt::Key_Right,
                                 false}),
    [](const testing::TestParamInfo<SplitterCase>& info) { return std::string(info.param.name); });

// The Tab order stays that of the window's controls: the splitters take no Tab.
TEST_F(WindowAccessibility, TabNeverStopsOnASplitter)
{
    window.Memo1->setFocus();
    for (int step = 0; step < 6; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_FALSE(qobject_cast<TSplitter*>(QApplication::focusWidget()));
    }
}

// The palette of Qt's own style, which the window uses where no theme sets one.
QPalette fusionPalette()
{
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    return fusion->standardPalette();
}

// The error box takes its text away when closed; the grid's description
// keeps it until the next run, for a reader to read again.
TEST_F(WindowAccessibility, TheLastFailureStaysInTheGridsDescription)
{
    testing_db::EngineConfig config{testing_db::sqliteDefinition()};
    testing_db::ShopDirectory shop;
    window.openAtStart(shop.filePath("shop.db"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.RunBtn->isEnabled(); }));
    const QString plain = window.DBGrid1->accessibleDescription();

    window.Memo1->setPlainText(QStringLiteral("SELECT * FROM missing"));
    ModalBoxCloser boxes;
    QTest::mouseClick(window.RunBtn, Qt::LeftButton);
    ASSERT_EQ(boxes.shown().size(), 1u);
    const QString message = boxes.shown()[0].text;
    EXPECT_TRUE(message.contains(QStringLiteral("missing")));
    EXPECT_TRUE(window.DBGrid1->accessibleDescription().contains(message))
        << window.DBGrid1->accessibleDescription().toStdString();

    window.Memo1->setPlainText(QStringLiteral("SELECT * FROM t"));
    QTest::mouseClick(window.RunBtn, Qt::LeftButton);
    EXPECT_FALSE(window.DBGrid1->accessibleDescription().contains(message));
    EXPECT_TRUE(window.DBGrid1->accessibleDescription().startsWith(plain.section(QLatin1Char('\n'), 0, 0)));
}

// A palette with dark window colours, as a dark desktop theme gives.
QPalette darkPalette()
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::WindowText, QColor(0xdd, 0xdd, 0xdd));
    dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
    dark.setColor(QPalette::Text, QColor(0xdd, 0xdd, 0xdd));
    dark.setColor(QPalette::PlaceholderText, QColor(0x80, 0x80, 0x80));
    dark.setColor(QPalette::Button, QColor(0x45, 0x45, 0x45));
    dark.setColor(QPalette::ButtonText, QColor(0xb0, 0xb0, 0xb0));
    dark.setColor(QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
    dark.setColor(QPalette::HighlightedText, QColor(0xff, 0xff, 0xff));
    return dark;
}

struct Pair {
    const char* what;
    QPalette::ColorRole foreground;
    QPalette::ColorRole background;
    double least;
};

// The roles the window and the grid paint text and the current cell's frame with.
const Pair paintedPairs[] = {
    {"quiet text", QPalette::PlaceholderText, QPalette::Base, readablepalette::textContrast},
    {"cell text", QPalette::Text, QPalette::Base, readablepalette::textContrast},
    {"selected cell", QPalette::HighlightedText, QPalette::Highlight, readablepalette::textContrast},
    {"titles and buttons", QPalette::ButtonText, QPalette::Button, readablepalette::textContrast},
    {"window text", QPalette::WindowText, QPalette::Window, readablepalette::textContrast},
    {"current cell's frame", QPalette::Text, QPalette::Base, readablepalette::markContrast},
    {"selected current cell's frame", QPalette::HighlightedText, QPalette::Highlight,
     readablepalette::markContrast},
};

struct PaletteCase {
    const char* name;
    QPalette (*palette)();
};

void PrintTo(const PaletteCase& c, std::ostream* out) { *out << c.name; }

class PaletteContrast : public testing::TestWithParam<PaletteCase> {};

// Prints each figure, as the README quotes them, and holds it to its least.
TEST_P(PaletteContrast, EveryPaintedTextReachesItsContrast)
{
    const QPalette palette = readablepalette::readable(GetParam().palette());
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        for (const Pair& pair : paintedPairs) {
            const double ratio =
                readablepalette::contrast(palette.color(group, pair.foreground), palette.color(group, pair.background));
            std::printf("contrast %s palette, %s, %s: %.2f:1\n", GetParam().name,
                        group == QPalette::Active ? "active" : "inactive", pair.what, ratio);
            EXPECT_GE(ratio, pair.least) << pair.what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Palettes, PaletteContrast,
    testing::Values(PaletteCase{"Fusion", &fusionPalette},
                    PaletteCase{"dark", &darkPalette}),
    [](const testing::TestParamInfo<PaletteCase>& info) { return std::string(info.param.name); });

// Colours that already reach the contrast are left as they are.
TEST(ReadablePalette, ChangesOnlyWhatFallsShort)
{
    QPalette palette;
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::PlaceholderText, QColor(0x7f, 0x7f, 0x7f));
    const QPalette readable = readablepalette::readable(palette);
    EXPECT_EQ(readable.color(QPalette::Active, QPalette::Text), QColor(Qt::black));
    EXPECT_NE(readable.color(QPalette::Active, QPalette::PlaceholderText), QColor(0x7f, 0x7f, 0x7f));
    EXPECT_NEAR(readablepalette::contrast(QColor(0x7f, 0x7f, 0x7f), Qt::white), 4.00, 0.01);
    EXPECT_NEAR(readablepalette::contrast(Qt::black, Qt::white), 21.0, 1e-9);
}

// The application keeps its palette readable when the style or theme changes it.
TEST(ReadablePalette, TheApplicationPaletteIsMadeReadable)
{
    const QPalette before = QApplication::palette();
    QApplication::setPalette(darkPalette());
    const QPalette now = QApplication::palette();
    EXPECT_GE(readablepalette::contrast(now.color(QPalette::Active, QPalette::PlaceholderText),
                                        now.color(QPalette::Active, QPalette::Base)),
              readablepalette::textContrast);
    QApplication::setPalette(before);
}

} // namespace
