#include "ui/Unit1.h"

#include "db/widgets/application.h"

#include "db/connection/database.h"
#include "db/connection/datasource.h"
#include "db/widgets/dbgrid.h"
#include "db/widgets/opendialog.h"
#include "db/widgets/panel.h"
#include "db/connection/query.h"
#include "db/widgets/splitter.h"
#include "modalboxcloser.h"
#include "tempdir.h"

#include <QFile>
#include <QFontInfo>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

class MainWindow : public testing::Test {
protected:
    void SetUp() override
    {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    void resizeTo(QSize size)
    {
        window.resize(size);
        QTRY_COMPARE(window.size(), size);
        QCoreApplication::processEvents();
    }

    TMainFrm window;
};

TEST_F(MainWindow, StartsWithTheEditorLineAndOnlyTheOpenCommand)
{
    EXPECT_EQ(window.windowTitle(), "Tarnwick");
    EXPECT_EQ(window.OpenBtn->text(), QString::fromUtf8("Открыть БД"));
    EXPECT_TRUE(window.OpenBtn->isEnabled());
    EXPECT_EQ(window.RunBtn->text(), QString::fromUtf8("Выполнить"));
    EXPECT_FALSE(window.RunBtn->isEnabled());

    EXPECT_EQ(window.Memo1->toPlainText(), "SELECT \n");
    ASSERT_EQ(window.Memo1->blockCount(), 2);
    EXPECT_EQ(window.Memo1->document()->firstBlock().text(), "SELECT ");
    EXPECT_EQ(window.Memo1->document()->lastBlock().text(), "");

    EXPECT_FALSE(window.MainDB->connected());
    EXPECT_FALSE(window.Query1->active());
}

TEST_F(MainWindow, EditorWrapsWithoutScrollBarsAndLeavesTabToFocus)
{
    EXPECT_EQ(window.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(window.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(window.Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_FALSE(window.Memo1->isReadOnly());

    window.Memo1->setFocus();
    window.Memo1->moveCursor(QTextCursor::End);
    QTest::keyClick(window.Memo1, Qt::Key_Return);
    EXPECT_EQ(window.Memo1->toPlainText(), "SELECT \n\n");
    window.Memo1->setPlainText("SELECT \n");

    window.Memo1->setFocus();
    QTest::keyClick(window.Memo1, Qt::Key_Tab);
    EXPECT_EQ(window.Memo1->toPlainText(), "SELECT \n");
    EXPECT_EQ(QApplication::focusWidget(), window.DBGrid1);
}

TEST_F(MainWindow, FontsInPixelsWithMonospaceEditor)
{
    EXPECT_EQ(window.font().family(), "MS Sans Serif");
    EXPECT_EQ(window.font().pixelSize(), 11);
    EXPECT_EQ(window.DBGrid1->horizontalHeader()->font().family(), "MS Sans Serif");
    EXPECT_EQ(window.DBGrid1->horizontalHeader()->font().pixelSize(), 11);
    EXPECT_EQ(window.OpenBtn->font().pixelSize(), 11);

    EXPECT_EQ(window.Memo1->font().family(), "Courier New");
    EXPECT_EQ(window.Memo1->font().pixelSize(), 11);
    // Where Courier New is missing the font that stands in for it is fixed-pitch.
    EXPECT_TRUE(QFontInfo(window.Memo1->font()).fixedPitch());
}

TEST_F(MainWindow, ComponentsCarryTheirNamesAndStoredSettings)
{
    const std::vector<std::pair<QObject*, QString>> components = {
        {window.MainDB, "MainDB"}, {window.DataSource1, "DataSource1"}, {window.Query1, "Query1"},
        {window.DBGrid1, "DBGrid1"}, {window.Panel1, "Panel1"}, {window.Splitter1, "Splitter1"},
        {window.Panel2, "Panel2"}, {window.Splitter2, "Splitter2"}, {window.Memo1, "Memo1"},
        {window.OpenBtn, "OpenBtn"}, {window.RunBtn, "RunBtn"}, {window.OpenDlg, "OpenDlg"}};
    for (const auto& [component, name] : components) {
        ASSERT_NE(component, nullptr) << name.toStdString();
        EXPECT_EQ(component->objectName(), name);
        EXPECT_EQ(window.findChild<QObject*>(name), component) << name.toStdString();
    }

    EXPECT_EQ(window.MainDB->aliasName(), "DATA1");
    EXPECT_EQ(window.MainDB->databaseName(), "DATA1");
    EXPECT_EQ(window.MainDB->sessionName(), "Default");
    EXPECT_TRUE(window.MainDB->loginPrompt());
    EXPECT_TRUE(window.MainDB->params().isEmpty());
    EXPECT_EQ(window.Query1->databaseName(), "DATA1");
    EXPECT_EQ(window.DataSource1->dataSet(), window.Query1);
    EXPECT_EQ(window.DBGrid1->dataSource(), window.DataSource1);
}

TEST_F(MainWindow, FocusStartsInTheGridAndFollowsTheTabOrder)
{
    EXPECT_EQ(QApplication::focusWidget(), window.DBGrid1);

    const QList<QWidget*> tabStops = {window.DBGrid1, window.OpenBtn, window.RunBtn, window.Memo1};
    QList<QWidget*> chain;
    for (QWidget* w = window.DBGrid1; chain.size() < tabStops.size(); w = w->nextInFocusChain()) {
        if (tabStops.contains(w))
            chain << w;
    }
    EXPECT_EQ(chain, tabStops);

    // The disabled run button is passed over.
    window.OpenBtn->setFocus();
    QTest::keyClick(window.OpenBtn, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window.Memo1);
}

TEST(MainWindowLifetime, ClosingTheWindowEndsTheLoopAndTheComponentsGoWithIt)
{
    auto window = std::make_unique<TMainFrm>();
    const QList<QPointer<QObject>> components = {
        window->MainDB, window->DataSource1, window->Query1, window->DBGrid1, window->Memo1,
        window->OpenDlg};
    QTimer::singleShot(0, window.get(), [&] { window->close(); });
    // Ends a loop that the close failed to end, so that the test fails instead of hanging.
    QTimer::singleShot(5000, qApp, [] { qApp->exit(1); });

    EXPECT_EQ(static_cast<TApplication*>(qApp)->run(*window), 0);
    EXPECT_FALSE(window->isVisible());
    window.reset();
    for (const QPointer<QObject>& component : components)
        EXPECT_TRUE(component.isNull());
}

// Points the engine at a configuration file that defines no database while
// it lives.
class EmptyEngineConfig {
public:
    EmptyEngineConfig()
    {
        QFile file(dir_.filePath("engine.conf"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        previous_ = qgetenv("TARNWICK_ENGINE_CONFIG");
        qputenv("TARNWICK_ENGINE_CONFIG", file.fileName().toLocal8Bit());
    }
    ~EmptyEngineConfig() { qputenv("TARNWICK_ENGINE_CONFIG", previous_); }

private:
    TempDir dir_;
    QByteArray previous_;
};

// The run button reaches the statement command; its failure reaches the
// error box and the window stays as the command left it.
TEST_F(MainWindow, RunCommandFailureIsShownInTheErrorBox)
{
    EmptyEngineConfig config;
    window.RunBtn->setEnabled(true);
    ModalBoxCloser closer;
    QTest::mouseClick(window.RunBtn, Qt::LeftButton);

    ASSERT_EQ(closer.shown().size(), 1u);
    EXPECT_EQ(closer.shown().front().icon, QMessageBox::Critical);
    EXPECT_TRUE(closer.shown().front().text.contains("DATA1")) << closer.shown().front().text.toStdString();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.Memo1->toPlainText(), "SELECT \n");
    EXPECT_FALSE(window.Query1->active());
}

struct Layout {
    const char* name;
    QSize client;
    QRect panel1, splitter1, grid, panel2, splitter2, memo;
};

std::ostream& operator<<(std::ostream& out, const Layout& l) { return out << l.name; }

class WindowLayout : public MainWindow, public testing::WithParamInterface<Layout> {};

// Only the grid and the editor follow the window's size; the top pane keeps
// its height and the button column its width at the right edge.
TEST_P(WindowLayout, ControlsAtTheirPlaces)
{
    const Layout& expected = GetParam();
    resizeTo(expected.client);

    EXPECT_EQ(window.Panel1->geometry(), expected.panel1);
    EXPECT_EQ(window.Splitter1->geometry(), expected.splitter1);
    EXPECT_EQ(window.DBGrid1->geometry(), expected.grid);
    EXPECT_EQ(window.Panel2->geometry(), expected.panel2);
    EXPECT_EQ(window.Splitter2->geometry(), expected.splitter2);
    EXPECT_EQ(window.Memo1->geometry(), expected.memo);
    EXPECT_EQ(window.OpenBtn->geometry(), QRect(8, 8, 75, 25));
    EXPECT_EQ(window.RunBtn->geometry(), QRect(8, 40, 75, 25));
}

INSTANTIATE_TEST_SUITE_P(ClientSize, WindowLayout, testing::Values(
    Layout{"designed", {520, 325}, {0, 0, 520, 77}, {0, 77, 520, 3}, {0, 80, 520, 245},
           {425, 1, 94, 75}, {422, 1, 3, 75}, {1, 1, 421, 75}},
    Layout{"larger", {800, 600}, {0, 0, 800, 77}, {0, 77, 800, 3}, {0, 80, 800, 520},
           {705, 1, 94, 75}, {702, 1, 3, 75}, {1, 1, 701, 75}},
    Layout{"smaller", {300, 200}, {0, 0, 300, 77}, {0, 77, 300, 3}, {0, 80, 300, 120},
           {205, 1, 94, 75}, {202, 1, 3, 75}, {1, 1, 201, 75}}),
    [](const testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

TEST_F(MainWindow, PlacedWhereDesigned)
{
    EXPECT_EQ(window.pos(), QPoint(201, 131));
    EXPECT_EQ(window.size(), QSize(520, 325));
}

} // namespace
