#pragma once

#include "engine/cursor.h"

#include <memory>
#include <vector>

namespace engine {

class StatementHandle;

// The result of one run of a prepared statement, read forward. Holds the
// statement while rows remain; at the end, on close, or on failure it hands
// the statement back (reset) for its next run.
class SqliteCursor : public Cursor {
public:
    // handle's statement has just been stepped once: onRow says whether that
    // step gave a row (else the result is empty). A null handle gives a
    // result without columns or rows.
    SqliteCursor(std::shared_ptr<StatementHandle> handle, bool onRow);
    ~SqliteCursor() override;

    const std::vector<Column>& columns() const override { return columns_; }
    bool fetch(RowBatch& batch, std::size_t maxRows) override;
    bool atEnd() const override { return !handle_; }
    void close() override { finish(); }

private:
    void finish();

    std::shared_ptr<StatementHandle> handle_; // null once at the end
    std::vector<Column> columns_;
    bool onRow_;
};

} // namespace engine
