#pragma once

#include <QList>
#include <QString>

// A message the engine sent beside a statement (PostgreSQL's NOTICE,
// WARNING, INFO), in the engine's words.
struct StatementNotice {
    QString severity; // "NOTICE", "WARNING", ... as the server words it
    QString message;

    bool operator==(const StatementNotice&) const = default;
};

// The notices of one statement, in the order they came: the first ones the
// engine kept, and how many more came after them.
struct StatementNotices {
    QList<StatementNotice> kept;
    qint64 dropped = 0;
    // The statement ran on a new connection that replaced one lost with a
    // transaction open: that transaction and the session's settings are gone.
    bool newSession = false;

    bool isEmpty() const { return kept.isEmpty() && dropped == 0 && !newSession; }
};
