#pragma once

// The editor of the real main window as the run tests drive it: typing a
// statement, pressing "Выполнить" and finding the cursor afterwards.

#include "ui/Unit1.h"

#include "../db/databasetesting.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>

#include <optional>
#include <utility>

namespace testing_editor {

// The editor's cursor: line and column from 1.
inline std::pair<int, int> cursorPlace(const TMainFrm& window)
{
    const QTextCursor c = window.Memo1->textCursor();
    return {c.blockNumber() + 1, c.positionInBlock() + 1};
}

// Types text into the editor with the cursor at its start and presses
// "Выполнить"; the error box's text, or empty when no box was expected.
inline QString runText(TMainFrm& window, const QString& text, bool expectBox)
{
    window.Memo1->setPlainText(text);
    window.Memo1->moveCursor(QTextCursor::Start);
    QString shown;
    testing_db::DialogAnswers answers;
    if (expectBox)
        answers.then(testing_db::closeErrorBox(&shown));
    window.RunBtn->click();
    return shown;
}

// After a run: the cursor is at place and the editor has the focus once
// the window is active again; without a place, the cursor stayed at the start.
inline void expectCursorAt(TMainFrm& window, const std::optional<std::pair<int, int>>& place)
{
    if (place) {
        EXPECT_EQ(cursorPlace(window), *place);
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        EXPECT_TRUE(window.Memo1->hasFocus());
    } else {
        EXPECT_EQ(cursorPlace(window), std::pair(1, 1)) << "the cursor stays where it was";
    }
}

} // namespace testing_editor
