#pragma once

#include "db/connection/errordisplay.h"
#include "db/connection/errormessage.h"
#include "db/connection/statementplace.h"

#include <QApplication>
#include <QString>

#include <exception>
#include <utility>

class QWidget;

// The application object. A failure that escapes an event handler while the
// event loop runs is shown in the standard error box and the loop goes on.
// While it lives, the box is the program's error display and the login
// dialog its login prompt.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // Shows the main window and runs the event loop until it is closed.
    int run(QWidget& mainWindow);

    bool notify(QObject* receiver, QEvent* event) override;

    // Runs one of the program's event handlers; a failure that escapes it is
    // shown by the error display (errordisplay::handleEvent).
    template <typename Handler>
    static void handleEvent(Handler&& handler)
    {
        errordisplay::handleEvent(std::forward<Handler>(handler));
    }

    // The modal error box: error icon, one OK button, titled with title(),
    // showing exceptionMessage(failure). Shows nothing while a window closes
    // after its command was interrupted (EngineCancel::windowClosing()).
    // Once it is closed, a failure that names a place in the statement's
    // text is announced by statementFailureShown().
    void showException(const std::exception& failure);

    // The executable's file name as applicationTitle() forms it.
    static QString title();

signals:
    void statementFailureShown(StatementPlace place);
    // The error box showing message was closed.
    void failureShown(const QString& message);

protected:
    bool event(QEvent* event) override;

private:
    void makePaletteReadable();

    bool adjustingPalette_ = false;
};

// A file name up to its first full stop, every letter after the first in
// small letters: "/opt/TARNWICK.EXE" gives "Tarnwick".
QString applicationTitle(const QString& executablePath);
