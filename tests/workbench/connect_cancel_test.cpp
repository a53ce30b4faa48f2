#include "tempdir.h"

#include "db/connection/database.h"
#include "ui/Unit1.h"

#include "../db/databasetesting.h"
#include "../faults/watchdog.h"
#include "../ui/modalboxcloser.h"
#include "connectescape.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>

using namespace testing_db;
using namespace testing_faults;

namespace {

// A folder of so many table files that connecting to it takes seconds.
constexpr int fileCount = 40000;

// Esc once the connect runs (the file dialog gone, the busy cursor shown)
// ends it: the connect fails as cancelled and nothing stays connected.
TEST(ConnectToManyTableFiles, EscCancelsIt)
{
    const Watchdog watchdog("a connect to a folder of many table files", std::chrono::seconds(120));
    TempDir dir;
    for (int i = 0; i < fileCount; ++i)
        std::ofstream(dir.path() / ("t" + std::to_string(i) + ".csv")) << "a,b\n1,2\n";
    EngineConfig config{"[DATA1]\nDRIVER = SQLITE\nPATH = " + QFile::encodeName(dir.folder()) + "\n"};
    TMainFrm window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ModalBoxCloser boxes;
    std::optional<DialogAnswers> answers(std::in_place);
    answers->then(chooseFile(dir.filePath(QStringLiteral("t0.csv"))));
    const EscOnceTheConnectWaits escape(window, answers, 20);
    QTest::mouseClick(window.OpenBtn, Qt::LeftButton);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown().front().text, "MainDB: Connecting to the database was cancelled.");
    EXPECT_FALSE(window.MainDB->connected());
    EXPECT_FALSE(window.RunBtn->isEnabled());
}

} // namespace
