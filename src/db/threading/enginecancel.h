#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

// Cancels what the engine does on one connection, in steps: Esc or a request
// to close a window stops the engine's work; should it still run a second
// later, the connection is cut; should it still run two seconds after a
// close request, the program ends at once with exit code 0, without touching
// the database again (the engine recovers a file as after a crash).
//
// It is the program's one watcher of Esc. While the window's thread waits for
// the engine (a Wait lives), input aimed at the program's windows is dropped,
// not queued, so nothing pressed during the wait happens afterwards; a close
// request is carried out once the wait is over. While rows are only read in
// the background, Esc stops that reading and goes on to its widget.
class EngineCancel : public QObject {
    Q_OBJECT
public:
    static constexpr int severAfterMs = 1000;
    static constexpr int closeGraceMs = 2000;

    // What Esc or a close request stops first during a wait: the engine's
    // call (interrupt), or the readers of the connection (stopReading).
    enum class Stops { EngineCall, Reading };

    // interrupt asks the engine to stop what it runs on the connection now;
    // sever cuts the connection.
    EngineCancel(std::function<void()> interrupt, std::function<void()> sever);
    ~EngineCancel() override;

    // The window's thread waiting for the engine, for as long as it lives.
    class Wait {
    public:
        Wait(EngineCancel& cancel, Stops stops);
        ~Wait();
        Wait(const Wait&) = delete;
        Wait& operator=(const Wait&) = delete;

        // Whether Esc or a close request came during the wait.
        bool cancelled() const { return cancelled_; }

    private:
        friend class EngineCancel;
        EngineCancel& cancel_;
        Stops stops_;
        Wait* outer_;
        bool cancelled_ = false;
        QPointer<QWidget> closing_; // the window asked to close during the wait
    };

    // Rows are read in the background from the one call to the other.
    void readingStarted();
    void readingEnded();

    // A window asked to close during a wait closes once the failure of the
    // interrupted work has unwound; until then that failure is not to be
    // shown, and the error display asks here.
    static bool windowClosing() { return windowClosing_; }

    // How many waits Esc or a close request has cancelled so far, also those
    // whose work ended before it could stop.
    int cancels() const { return cancels_; }

signals:
    // The connection's readers are to stop reading: Esc while they read in
    // the background, or Esc or a close request while a wait is for them.
    void stopReading();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void cancel();
    void requestClose(QWidget* window);
    // Watches the program's input while a wait or a background reading goes on.
    void watchInput();
    void closeAfterWait(QWidget* window);

    std::function<void()> interrupt_;
    std::function<void()> sever_;
    Wait* wait_ = nullptr; // the innermost wait
    int readers_ = 0;
    int cancels_ = 0;
    QTimer severTimer_;
    QTimer exitTimer_;
    static inline bool windowClosing_ = false; // on the window's thread only
};
