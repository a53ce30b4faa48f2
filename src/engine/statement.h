#pragma once

#include "engine/cursor.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace engine {

// What a statement's run did, as the engine reports it.
struct RunOutcome {
    // The kind of statement in upper-case SQL words ("INSERT", "UPDATE",
    // "DELETE", "CREATE TABLE", "BEGIN"); empty before a run.
    std::string command;
    // The rows that the statement itself inserted, changed, deleted or
    // copied (a trigger's are not counted), for kinds that have a count.
    std::optional<std::int64_t> rows;
};

// One prepared statement. Preparing already reports syntax errors.
class Statement {
public:
    virtual ~Statement() = default;

    // Number of parameters the engine found ("?", "?5", ":name", "@name", "$1", ...).
    virtual int parameterCount() const = 0;

    // The engine's own name of parameter index (1 to parameterCount()): as
    // written ("@who", "$1"), or "?" and the index for a bare "?".
    virtual std::string parameterName(int index) const = 0;

    // Whether running the statement yields a result set (known from the
    // preparation, before anything runs).
    virtual bool returnsRows() const = 0;

    // Runs the statement once, discarding any rows.
    virtual void execute() = 0;

    // Runs the statement once and returns its result. The cursor stays valid
    // until closed or until the connection is closed.
    virtual std::unique_ptr<Cursor> open() = 0;

    // What the last run that ended did: execute(), or open() of a statement
    // without a result set. Empty from a driver that does not say.
    virtual RunOutcome outcome() const { return {}; }
};

} // namespace engine
