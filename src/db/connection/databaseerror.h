#pragma once

#include "db/connection/statementplace.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

class QObject;

// value in single quotes for a message, as the engine quotes a user's value:
// at most its first 200 characters, with "…" after a cut.
QString quotedValue(const QString& value);

// A failure of a database component, or of the engine below it. A failure
// raised against a component carries that component's name and shows as
// "Name: text"; one raised without a component shows its text alone.
class DatabaseError : public std::exception {
public:
    explicit DatabaseError(const QString& text, const QObject* component = nullptr);
    // A failure of the engine at a place in the statement's text.
    DatabaseError(const QString& text, StatementPlace place);
    // The end of a job that the user cancelled (Esc, closing the window).
    static DatabaseError cancellation(const QString& text, const QObject* component);

    const QString& text() const { return text_; }
    const QString& componentName() const { return component_; }
    // The text as the user sees it, with the component's name in front.
    QString message() const;
    const char* what() const noexcept override { return utf8_.constData(); }
    // Where in the statement's text the engine found the fault, if it says.
    const std::optional<StatementPlace>& place() const { return place_; }
    // Whether the user cancelled the job, rather than the job failing.
    bool cancelled() const { return cancelled_; }

    // This failure with line added below its text, and placed at `place`
    // when it names no place of its own.
    DatabaseError withLineBelow(const QString& line, StatementPlace place) const;

private:
    QString text_;
    QString component_;
    QByteArray utf8_;
    std::optional<StatementPlace> place_;
    bool cancelled_ = false;
};
