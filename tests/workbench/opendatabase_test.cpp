// "Открыть БД" through the real main window, answering the real file dialog,
// against real SQLite directories.

#include "db/connection/database.h"
#include "db/connection/databaseerror.h"
#include "db/connection/datasource.h"
#include "db/widgets/dbgrid.h"
#include "db/connection/query.h"
#include "ui/Unit1.h"

#include "../db/databasetesting.h"

#include <QPlainTextEdit>
#include <QPushButton>

using namespace testing_db;

namespace {

class OpenDatabaseCommand : public testing::Test {
protected:
    void SetUp() override
    {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void pressOpen() { QTest::mouseClick(window.OpenBtn, Qt::LeftButton); }

    // Chooses fileName in the file dialog and expects the command to fail;
    // returns the message of the error box that shows the failure.
    QString pressOpenExpectingFailure(const QString& fileName)
    {
        QString shown;
        answers.then(chooseFile(fileName)).then(closeErrorBox(&shown));
        pressOpen();
        EXPECT_FALSE(shown.isEmpty()) << "no failure for " << fileName.toStdString();
        return shown;
    }

    void showResult()
    {
        window.Memo1->setPlainText("SELECT x FROM t");
        QTest::mouseClick(window.RunBtn, Qt::LeftButton);
        ASSERT_EQ(window.DBGrid1->model()->rowCount(), 3);
    }

    void openShop()
    {
        answers.then(chooseFile(shop.filePath("shop.db")));
        pressOpen();
        ASSERT_TRUE(window.MainDB->connected());
    }

    int gridRows() const { return window.DBGrid1->model()->rowCount(); }

    EngineConfig config{sqliteDefinition()};
    ShopDirectory shop;
    TMainFrm window;
    DialogAnswers answers;
};

TEST_F(OpenDatabaseCommand, ChoosingAFileConnectsToItsDirectoryAndEnablesRun)
{
    ASSERT_FALSE(window.RunBtn->isEnabled());
    openShop();
    EXPECT_EQ(window.MainDB->params(), QStringList{"path=" + shop.path()});
    EXPECT_TRUE(window.RunBtn->isEnabled());
    showResult();
}

struct ChosenName {
    const char* name;
    const char* fileName; // in the shop directory
};

class AnyNameInTheDirectory : public OpenDatabaseCommand, public testing::WithParamInterface<ChosenName> {};

TEST_P(AnyNameInTheDirectory, ConnectsTheSameWay)
{
    QFile text(shop.filePath("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("plain text, not a database");
    text.close();

    answers.then(chooseFile(shop.filePath(GetParam().fileName)));
    pressOpen();
    EXPECT_TRUE(window.MainDB->connected());
    EXPECT_EQ(window.MainDB->params(), QStringList{"path=" + shop.path()});
    showResult();
}

INSTANTIATE_TEST_SUITE_P(Names, AnyNameInTheDirectory,
                         testing::Values(ChosenName{"DatabaseFile", "shop.db"},
                                         ChosenName{"TextFile", "notes.txt"},
                                         ChosenName{"TypedNameThatDoesNotExist", "nothing-here.db"}),
                         [](const testing::TestParamInfo<ChosenName>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(OpenDatabaseCommand, CancelBeforeAnySelectionChangesNothing)
{
    answers.then(cancelDialog());
    pressOpen();
    EXPECT_FALSE(window.MainDB->connected());
    EXPECT_TRUE(window.MainDB->params().isEmpty());
    EXPECT_FALSE(window.RunBtn->isEnabled());
}

TEST_F(OpenDatabaseCommand, CancelKeepsTheConnectionAndTheResultShown)
{
    openShop();
    showResult();
    answers.then(cancelDialog());
    pressOpen();
    EXPECT_TRUE(window.MainDB->connected());
    EXPECT_EQ(window.MainDB->params(), QStringList{"path=" + shop.path()});
    EXPECT_TRUE(window.Query1->active());
    EXPECT_EQ(gridRows(), 3);
    EXPECT_TRUE(window.RunBtn->isEnabled());
}

TEST_F(OpenDatabaseCommand, SameDirectoryAgainReconnects)
{
    openShop();
    showResult();
    openShop();
    EXPECT_FALSE(window.Query1->active()) << "the disconnect closed the result";
    EXPECT_EQ(gridRows(), 0);
    EXPECT_EQ(window.MainDB->params(), QStringList{"path=" + shop.path()});
    showResult();
}

TEST_F(OpenDatabaseCommand, OtherDirectorySwitchesTheDatabase)
{
    openShop();
    ShopDirectory other;
    makeSqliteFile(other.filePath("shop.db"), "INSERT INTO t VALUES (4);");
    answers.then(chooseFile(other.filePath("shop.db")));
    pressOpen();
    EXPECT_EQ(window.MainDB->params(), QStringList{"path=" + other.path()});
    window.Memo1->setPlainText("SELECT x FROM t");
    QTest::mouseClick(window.RunBtn, Qt::LeftButton);
    EXPECT_EQ(gridRows(), 4);
}

TEST_F(OpenDatabaseCommand, FailingSelectionWhileAResultIsShownEmptiesTheGrid)
{
    openShop();
    showResult();
    const QString missing = shop.path() + "gone/";
    const QString message = pressOpenExpectingFailure(missing + "orders.db");

    EXPECT_TRUE(message.contains(missing)) << message.toStdString();
    EXPECT_FALSE(message.startsWith("MainDB:")) << "engine failures carry no component";
    EXPECT_FALSE(window.Query1->active());
    EXPECT_EQ(gridRows(), 0);
    EXPECT_FALSE(window.MainDB->connected());
    EXPECT_EQ(window.MainDB->params(), QStringList{"path=" + missing});
    EXPECT_TRUE(window.RunBtn->isEnabled()) << "stays enabled once enabled";
}

TEST_F(OpenDatabaseCommand, FailingFirstSelectionLeavesRunDisabled)
{
    pressOpenExpectingFailure(shop.path() + "gone/orders.db");
    EXPECT_FALSE(window.MainDB->connected());
    EXPECT_EQ(window.MainDB->params(), QStringList{"path=" + shop.path() + "gone/"});
    EXPECT_FALSE(window.RunBtn->isEnabled());
}

TEST_F(OpenDatabaseCommand, GoodSelectionAfterAFailingOneConnects)
{
    pressOpenExpectingFailure("/nonexistent-tarnwick/orders.db");
    openShop();
    EXPECT_EQ(window.MainDB->params(), QStringList{"path=" + shop.path()});
    EXPECT_TRUE(window.RunBtn->isEnabled());
}

TEST_F(OpenDatabaseCommand, FileAtTheRootGivesTheRootDirectory)
{
    // The root directory holds no database files, so the connect fails or
    // opens an empty database; either way the path line is "path=/".
    answers.then(chooseFile("/tarnwick-no-such-file.db"));
    try {
        window.OpenBtnClick(window.OpenBtn);
    } catch (const DatabaseError&) {
    }
    EXPECT_EQ(window.MainDB->params(), QStringList{"path=/"});
}

TEST_F(OpenDatabaseCommand, SecondUseOffersTheLastChosenName)
{
    openShop();
    QString offered;
    answers.then([&](QWidget* dialog) {
        offered = fileNameEdit(dialog)->text();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    pressOpen();
    EXPECT_EQ(offered, "shop.db");
}

} // namespace
