#pragma once

#include "cursor.h"

#include <memory>

namespace engine {

// One prepared statement. Preparing already reports syntax errors.
class Statement {
public:
    virtual ~Statement() = default;

    // Number of "?" placeholders the engine found.
    virtual int parameterCount() const = 0;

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
