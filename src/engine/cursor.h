#pragma once

#include "engine/rowbatch.h"

#include <cstddef>
#include <string>
#include <vector>

namespace engine {

struct Column {
    std::string name;
};

// A forward-only, read-only result of a statement that was run once.
class Cursor {
public:
    virtual ~Cursor() = default;

    virtual const std::vector<Column>& columns() const = 0;

    // Appends up to maxRows rows to batch (whose column count matches).
    // Returns false once the end of the result is reached; rows appended in
    // that call are still valid. Throws Error when the engine fails.
    virtual bool fetch(RowBatch& batch, std::size_t maxRows) = 0;

    virtual bool atEnd() const = 0;

    // Stops the result early and releases it; further fetch calls return
    // false. Safe to call twice, and after the connection closed.
    virtual void close() = 0;
};

} // namespace engine
