#pragma once

#include "measure.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>

// Prints "shown_ns: N" (the monotonic clock) once the window's first paint
// has completed, then ends the event loop.
class FirstPaintReporter : public QObject {
public:
    explicit FirstPaintReporter(QWidget& window) { window.installEventFilter(this); }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !reported_) {
            reported_ = true;
            // Queued: runs after this paint and the rest of the window's.
            QTimer::singleShot(0, [] {
                std::printf("shown_ns: %lld\n", static_cast<long long>(monotonicNs()));
                std::fflush(stdout);
                QCoreApplication::exit(0);
            });
        }
        return false;
    }

private:
    bool reported_ = false;
};
