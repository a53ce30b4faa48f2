#pragma once

#include <QEventLoop>
#include <QObject>

// Waits in a local event loop while the engine works on another thread, so
// that the window goes on painting, resizing and moving; the busy cursor
// shows meanwhile. What input does during the wait is EngineCancel's.
class EngineWait : public QObject {
    Q_OBJECT
public:
    // Runs the loop until finish() has been called (from any thread).
    void exec();
    // Ends the wait; safe from any thread while the wait exists.
    void finish();

private:
    QEventLoop loop_;
    bool finished_ = false;
};
