#pragma once

#include "engine/cursor.h"
#include "engine/rowbatch.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The rows of an open result, read from the engine's cursor in batches as
// they are asked for. Batches stay in memory up to a budget; beyond it they
// go to an anonymous temporary file and are read back from there on demand.
// The statement ran once; the cache never runs it again.
//
// One thread reads from the cursor (fetchMore, fetchBatch, close) while
// another reads values: every call may come from either, but the reading
// calls from one thread at a time.
class ResultCache {
public:
    static constexpr std::size_t defaultMemoryBudget = 256u << 20;

    // spillBudget: the spill file size from which spillFull() holds (the
    // default depends on the temporary directory's free space).
    explicit ResultCache(std::unique_ptr<engine::Cursor> cursor,
                         std::size_t memoryBudget = defaultMemoryBudget,
                         std::uint64_t spillBudget = defaultSpillBudget());
    ~ResultCache();

    const std::vector<engine::Column>& columns() const;
    int columnCount() const;

    // Rows read so far.
    std::size_t rowCount() const;
    // True once the cursor has delivered its last row.
    bool atEnd() const;

    // Reads up to rows more rows; returns how many were added.
    std::size_t fetchMore(std::size_t rows);
    // Reads one batch of rows, as many as make the target size of a batch;
    // returns how many were added. seen, when given, sees the batch before
    // the cache keeps it (a reader that writes the rows elsewhere need not
    // read them back from the spill file).
    using BatchSeen = std::function<void(const engine::RowBatch& batch)>;
    std::size_t fetchBatch(const BatchSeen& seen = {});
    // Reads to the end of the result.
    void fetchAll();

    // A value of a row already read (row < rowCount()). The view stays valid
    // until the next call on the cache.
    engine::Value value(std::size_t row, int column);

    // The rows of the batch that holds row (row < rowCount()), from its
    // first row on: the cache's own while the batch is in memory, else read
    // from the spill file for the caller alone, so that they stay valid
    // whatever the cache does meanwhile, and the batches read back for the
    // grid stay as they are.
    struct Batch {
        const engine::RowBatch* rows = nullptr;
        std::size_t firstRow = 0;
        std::unique_ptr<engine::RowBatch> read; // what rows points at, when spilled
    };
    Batch batchAt(std::size_t row) const;

    // Bytes of row data held in memory, and spilled to the file.
    std::size_t memoryBytes() const;
    std::size_t spilledBytes() const;
    // Whether the spill file has reached its budget.
    bool spillFull() const;

    // 4 GB, or the free space of the temporary directory less 1 GB, whichever is smaller.
    static std::uint64_t defaultSpillBudget();

    // Closes the cursor early.
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
