#pragma once

#include "engine/cursor.h"
#include "engine/rowbatch.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// The rows of an open result, read from the engine's cursor in batches as
// they are asked for. Batches stay in memory up to a budget; beyond it they
// go to an anonymous temporary file and are read back from there on demand.
// The statement ran once; the cache never runs it again.
class ResultCache {
public:
    static constexpr std::size_t defaultMemoryBudget = 256u << 20;

    explicit ResultCache(std::unique_ptr<engine::Cursor> cursor,
                         std::size_t memoryBudget = defaultMemoryBudget);
    ~ResultCache();

    const std::vector<engine::Column>& columns() const;
    int columnCount() const;

    // Rows read so far.
    std::size_t rowCount() const;
    // True once the cursor has delivered its last row.
    bool atEnd() const;

    // Reads up to rows more rows; returns how many were added.
    std::size_t fetchMore(std::size_t rows);
    // Reads to the end of the result.
    void fetchAll();

    // A value of a row already read (row < rowCount()). The view stays valid
    // until the next call on the cache.
    engine::Value value(std::size_t row, int column);

    // Bytes of row data held in memory, and spilled to the file.
    std::size_t memoryBytes() const;
    std::size_t spilledBytes() const;

    // Closes the cursor early.
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
