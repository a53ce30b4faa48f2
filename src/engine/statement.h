#pragma once

#include "engine/cursor.h"

#include <memory>
#include <string>

namespace engine {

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
};

} // namespace engine
