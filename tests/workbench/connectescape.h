#pragma once

#include "ui/Unit1.h"
#include "../db/databasetesting.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <optional>

// Presses Esc in the editor once the connect under way waits: the file
// dialog is gone and the busy cursor shows. The dialog answers end then, so
// that the error box that follows is the box closer's alone.
class EscOnceTheConnectWaits {
public:
    EscOnceTheConnectWaits(TMainFrm& window, std::optional<testing_db::DialogAnswers>& answers, int intervalMs)
    {
        QObject::connect(&timer_, &QTimer::timeout, &window, [this, &window, &answers] {
            if (QApplication::activeModalWidget() || !QApplication::overrideCursor())
                return;
            timer_.stop();
            answers.reset();
            QTest::keyClick(window.Memo1, Qt::Key_Escape);
        });
        timer_.start(intervalMs);
    }

private:
    QTimer timer_;
};
