#include "db/widgets/application.h"
#include "db/connection/databaseerror.h"
#include "engine/error.h"
#include "modalboxcloser.h"

#include <QEventLoop>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct TextCase {
    const char* name;
    QString text;
    QString expected;
};

std::ostream& operator<<(std::ostream& out, const TextCase& c) { return out << c.name; }

std::string caseName(const testing::TestParamInfo<TextCase>& info) { return info.param.name; }

class FullStop : public testing::TestWithParam<TextCase> {};

TEST_P(FullStop, AddedOnlyAfterCharactersAboveTheFullStop)
{
    EXPECT_EQ(withFullStop(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(LastCharacter, FullStop, testing::Values(
    TextCase{"empty", "", ""},
    TextCase{"fullStop", "Done.", "Done."},
    TextCase{"exclamation", "Stop!", "Stop!"},
    TextCase{"comma", "a,", "a,"},
    TextCase{"hyphen", "a-", "a-"},
    TextCase{"closingParenthesis", "(a)", "(a)"},
    TextCase{"blank", "a ", "a "},
    TextCase{"lineBreak", "a\n", "a\n"},
    TextCase{"letter", "No SQL statement available", "No SQL statement available."},
    TextCase{"digit", "code 7", "code 7."},
    TextCase{"questionMark", "Why?", "Why?."},
    TextCase{"colon", "Reason:", "Reason:."},
    TextCase{"cyrillicLetter", QString::fromUtf8("нет я"), QString::fromUtf8("нет я.")},
    TextCase{"slash", "path=/data/", "path=/data/."}), caseName);

class Title : public testing::TestWithParam<TextCase> {};

TEST_P(Title, FileNameUpToFirstFullStopWithLaterLettersSmall)
{
    EXPECT_EQ(applicationTitle(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(ExecutablePath, Title, testing::Values(
    TextCase{"plainName", "/usr/bin/tarnwick", "tarnwick"},
    TextCase{"capitalsAndExtension", "/opt/TARNWICK.EXE", "Tarnwick"},
    TextCase{"firstLetterKeptSmall", "/opt/tarnWick.exe", "tarnwick"},
    TextCase{"severalFullStops", "/opt/Tool.v2.exe", "Tool"},
    TextCase{"fullStopInDirectoryOnly", "/opt/my.tools/Runner", "Runner"},
    TextCase{"nonAsciiLetters", QString::fromUtf8("/opt/ПРОГРАММА.exe"), QString::fromUtf8("Программа")},
    TextCase{"leadingFullStop", "/opt/.hidden", ""}), caseName);

TEST(ExceptionMessage, ComponentNameInFrontOfADatabaseFailure)
{
    QObject query;
    query.setObjectName("Query1");
    EXPECT_EQ(exceptionMessage(DatabaseError("No SQL statement available", &query)),
              "Query1: No SQL statement available.");
    EXPECT_EQ(exceptionMessage(DatabaseError("Table does not exist", nullptr)),
              "Table does not exist.");
}

TEST(ExceptionMessage, OtherFailuresShowTheirUtf8Text)
{
    EXPECT_EQ(exceptionMessage(engine::Error("cannot open 'x.db': file is not a database")),
              "cannot open 'x.db': file is not a database.");
    EXPECT_EQ(exceptionMessage(std::runtime_error("нет таблицы")), QString::fromUtf8("нет таблицы."));
    EXPECT_EQ(exceptionMessage(std::runtime_error("")), "");
}

TEST(ErrorDisplay, ModalErrorBoxWithOneOkButtonTitledWithTheApplication)
{
    ModalBoxCloser closer;
    static_cast<TApplication*>(qApp)->showException(std::runtime_error("disk full"));

    ASSERT_EQ(closer.shown().size(), 1u);
    const ModalBoxCloser::Shown& box = closer.shown().front();
    // The test program's file name: no full stop, no capitals.
    EXPECT_EQ(box.title, "application_test");
    EXPECT_EQ(TApplication::title(), "application_test");
    EXPECT_EQ(box.text, "disk full.");
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.buttons, QStringList{"OK"});
    EXPECT_TRUE(box.modal);
}

// A failure in a click handler is shown in the error box and the event loop
// goes on delivering events: the second click and the later timer.
TEST(ErrorDisplay, LoopGoesOnAfterAFailureInAClickHandler)
{
    QObject query;
    query.setObjectName("Query1");
    QPushButton button("Run");
    int started = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        TApplication::handleEvent([&] {
            ++started;
            throw DatabaseError("No SQL statement available", &query);
        });
    });
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));

    ModalBoxCloser closer;
    QEventLoop loop;
    bool laterEventDelivered = false;
    QTimer::singleShot(0, &button, [&] { QTest::mouseClick(&button, Qt::LeftButton); });
    QTimer::singleShot(0, &button, [&] { QTest::mouseClick(&button, Qt::LeftButton); });
    QTimer::singleShot(0, &loop, [&] {
        laterEventDelivered = true;
        loop.quit();
    });
    loop.exec();

    EXPECT_TRUE(laterEventDelivered);
    EXPECT_EQ(started, 2);
    ASSERT_EQ(closer.shown().size(), 2u);
    for (const ModalBoxCloser::Shown& box : closer.shown())
        EXPECT_EQ(box.text, "Query1: No SQL statement available.");
}

} // namespace
