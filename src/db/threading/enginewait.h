#pragma once

#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

// Waits in a local event loop while the engine works on another thread, so
// that the window goes on painting, resizing and moving. Meanwhile the busy
// cursor shows and input aimed at the program's windows is dropped, not
// queued: nothing pressed during the wait happens afterwards. Esc calls the
// interrupt, and the sever a second later should the work still run; so
// does a request to close a window, which is then carried out once the
// wait is over. Should the engine not stop within two seconds of
// that request, the program ends at once with exit code 0, without touching
// the database again (the engine recovers a file as after a crash).
class EngineWait : public QObject {
    Q_OBJECT
public:
    static constexpr int closeGraceMs = 2000;
    static constexpr int severAfterMs = 1000;

    explicit EngineWait(std::function<void()> interrupt, std::function<void()> sever = {});
    ~EngineWait() override;

    // Runs the loop until finish() has been called (from any thread).
    void exec();
    // Ends the wait; safe from any thread while the wait exists.
    void finish();

    // Whether Esc or a close request interrupted the work.
    bool interrupted() const { return interrupted_; }
    // Whether a window was asked to close during the wait.
    bool closeRequested() const { return closing_ != nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void interrupt();
    void closeAfterWait();

    std::function<void()> interrupt_;
    std::function<void()> sever_;
    QEventLoop loop_;
    bool finished_ = false;
    bool interrupted_ = false;
    QPointer<QWidget> closing_;
};
