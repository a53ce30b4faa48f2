// The program's file argument: the window opens its database once the event
// loop runs, as "Открыть БД" does when the user chooses that file.

#include "db/connection/database.h"
#include "ui/Unit1.h"

#include "../db/databasetesting.h"

#include <QDir>
#include <QPushButton>

using namespace testing_db;

namespace {

class OpenAtStart : public testing::Test {
protected:
    // Starts a window with fileName as its argument and lets the loop run.
    void start(TMainFrm& window, const QString& fileName)
    {
        window.openAtStart(fileName);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(50);
    }

    // Chooses fileName in a window's dialog; returns the error box's text.
    QString failureOfChoosing(const QString& fileName)
    {
        TMainFrm window;
        window.show();
        QString shown;
        answers.then(chooseFile(fileName)).then(closeErrorBox(&shown));
        QTest::mouseClick(window.OpenBtn, Qt::LeftButton);
        return shown;
    }

    EngineConfig config{sqliteDefinition()};
    ShopDirectory shop;
    DialogAnswers answers;
};

// Sets the current directory for its lifetime.
class CurrentDirectory {
public:
    explicit CurrentDirectory(const QString& path) : old_(QDir::currentPath()) { QDir::setCurrent(path); }
    ~CurrentDirectory() { QDir::setCurrent(old_); }

private:
    QString old_;
};

struct Argument {
    const char* name;
    const char* argument; // relative to the current directory, the shop directory
};

void PrintTo(const Argument& a, std::ostream* out) { *out << a.argument; }

class AnyArgument : public OpenAtStart, public testing::WithParamInterface<Argument> {};

TEST_P(AnyArgument, ConnectsToItsDirectoryAndEnablesRun)
{
    ASSERT_TRUE(QDir(shop.path()).mkdir("sub"));
    CurrentDirectory current(shop.path() + "sub");
    TMainFrm window;
    start(window, QString::fromUtf8(GetParam().argument));
    QTRY_VERIFY(window.MainDB->connected());
    EXPECT_EQ(window.MainDB->params(), QStringList{"path=" + shop.path()});
    EXPECT_TRUE(window.RunBtn->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Names, AnyArgument,
                         testing::Values(Argument{"RelativeToTheCurrentDirectory", "../shop.db"},
                                         Argument{"AFileThatDoesNotExist", "../nothing-here.db"},
                                         Argument{"DotsCleanedAway", "../sub/./../shop.db"}),
                         [](const testing::TestParamInfo<Argument>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(OpenAtStart, AbsoluteNameIsTakenAsItIs)
{
    TMainFrm window;
    start(window, shop.filePath("shop.db"));
    QTRY_VERIFY(window.MainDB->connected());
    EXPECT_EQ(window.MainDB->params(), QStringList{"path=" + shop.path()});
}

// "Открыть БД" then offers the argument as the last chosen name.
TEST_F(OpenAtStart, TheDialogOffersTheArgumentNext)
{
    TMainFrm window;
    start(window, shop.filePath("shop.db"));
    QTRY_VERIFY(window.MainDB->connected());
    QString offered;
    answers.then([&](QWidget* dialog) {
        offered = fileNameEdit(dialog)->text();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QTest::mouseClick(window.OpenBtn, Qt::LeftButton);
    EXPECT_EQ(offered, "shop.db");
}

// A folder that cannot be opened fails as choosing it in the dialog does:
// the same message in the error box, disconnected, "Выполнить" disabled.
TEST_F(OpenAtStart, FailsAsTheDialogsChoiceFails)
{
    const QString missing = shop.filePath("no-such-folder/orders.db");
    const QString byDialog = failureOfChoosing(missing);
    ASSERT_FALSE(byDialog.isEmpty());

    QString byArgument;
    answers.then(closeErrorBox(&byArgument));
    TMainFrm window;
    start(window, missing);
    QTRY_VERIFY(!byArgument.isEmpty());
    EXPECT_EQ(byArgument, byDialog);
    EXPECT_FALSE(window.MainDB->connected());
    EXPECT_EQ(window.MainDB->params(), QStringList{"path=" + shop.filePath("no-such-folder/")});
    EXPECT_FALSE(window.RunBtn->isEnabled());
}

} // namespace
