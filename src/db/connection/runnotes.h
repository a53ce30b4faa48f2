#pragma once

#include <QMetaType>
#include <QString>

// What more there is to tell of a run once it ended, beside what its last
// statement did.
struct RunNotes {
    int statements = 1;     // how many statements ran
    qint64 nanoseconds = 0; // from the first one's start to the last one's end
    QString historyFailure; // why the history was not kept; empty when it was
};
