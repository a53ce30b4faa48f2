#pragma once

#include "db/connection/statementnotices.h"

#include <QString>

#include <optional>

// What a statement without a result set did, as the engine reports it.
struct StatementOutcome {
    QString command;            // "UPDATE", "CREATE TABLE", "BEGIN", ...
    std::optional<qint64> rows; // rows it inserted, changed or deleted
    qint64 nanoseconds = 0;     // from preparing it to its end
    StatementNotices notices = {}; // what the engine said beside it
};
