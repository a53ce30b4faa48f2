#pragma once

#include "db/connection/statementplace.h"

#include <QApplication>
#include <QString>

#include <exception>

class QWidget;

// The application object. A failure that escapes an event handler while the
// event loop runs is shown in the standard error box and the loop goes on.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    // Shows the main window and runs the event loop until it is closed.
    int run(QWidget& mainWindow);

    bool notify(QObject* receiver, QEvent* event) override;

    // Runs one of the program's event handlers. A failure that escapes it is
    // shown by the error display here, before it could unwind through the
    // toolkit's own frames, which are not built to be unwound. Without our
    // application object the failure goes on to the caller.
    template <typename Handler>
    static void handleEvent(Handler&& handler);

    // The modal error box: error icon, one OK button, titled with title().
    // Shows nothing once the program is closing. Once it is closed, a
    // failure that names a place in the statement's text is announced by
    // statementFailureShown().
    void showException(const std::exception& failure);

    // The main window is to close as soon as the command that runs ends;
    // that command's failure (it was interrupted) is not shown.
    void setClosing(bool on) { closing_ = on; }
    bool closing() const { return closing_; }

    // The executable's file name as applicationTitle() forms it.
    static QString title();

private:
    bool closing_ = false;

signals:
    void statementFailureShown(StatementPlace place);
};

template <typename Handler>
void TApplication::handleEvent(Handler&& handler)
{
    try {
        handler();
    } catch (const std::exception& failure) {
        auto* application = qobject_cast<TApplication*>(QCoreApplication::instance());
        if (!application)
            throw;
        application->showException(failure);
    }
}

// A file name up to its first full stop, every letter after the first in
// small letters: "/opt/TARNWICK.EXE" gives "Tarnwick".
QString applicationTitle(const QString& executablePath);

// The text the error box shows for a failure: a DatabaseError with its
// component's name in front, any other exception's what() read as UTF-8,
// with a full stop added by withFullStop().
QString exceptionMessage(const std::exception& failure);

// Appends a full stop when the text is not empty and its last character's
// code is above that of the full stop.
QString withFullStop(const QString& text);
