#pragma once

// The real main window as the workbench tests drive it: a database opened
// through "Открыть БД" and statements run with "Выполнить".

#include "pgserver.h"

#include "ui/Unit1.h"

#include "../db/databasetesting.h"
#include "../ui/modalboxcloser.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

namespace testing_window {

// Shows the window and opens the database that holds file, as the user
// does with "Открыть БД", answering the login with password when one is given.
inline void openDatabase(TMainFrm& window, const QString& file,
                         const std::optional<QString>& password = std::nullopt)
{
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    testing_db::DialogAnswers answers;
    answers.then(testing_db::chooseFile(file));
    if (password)
        answers.then(testing_db::answerLogin(std::nullopt, *password));
    QTest::mouseClick(window.OpenBtn, Qt::LeftButton);
    ASSERT_TRUE(window.MainDB->connected());
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

// The login password of the tests' PostgreSQL server, or none for SQLite.
inline std::optional<QString> loginPassword(bool postgres)
{
    if (!postgres)
        return std::nullopt;
    return QString::fromUtf8(PgServer::password);
}

// Puts text into the editor and clicks "Выполнить", doing during() after ms
// milliseconds when given; the texts of the error boxes shown.
inline QStringList clickRun(TMainFrm& window, const QString& text, int ms = 0,
                            const std::function<void()>& during = {})
{
    ModalBoxCloser boxes;
    window.Memo1->setPlainText(text);
    if (during)
        QTimer::singleShot(ms, &window, during);
    QTest::mouseClick(window.RunBtn, Qt::LeftButton);
    return boxes.texts();
}

} // namespace testing_window
