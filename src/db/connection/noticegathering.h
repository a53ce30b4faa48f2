#pragma once

#include "db/connection/statementnotices.h"

#include "engine/cursor.h"
#include "engine/notice.h"

#include <memory>
#include <mutex>

namespace engine { class Connection; }

// The notices of one statement of a query, gathered from the connection on
// the connection's thread as they come and read on the window's thread,
// bounded as the engine bounds them.
class NoticeGathering {
public:
    // Takes the connection's notices; on the connection's thread.
    void gather(engine::Connection& connection) noexcept;
    void markNewSession();

    StatementNotices notices() const;

private:
    mutable std::mutex mutex_;
    engine::Notices notices_;
    bool newSession_ = false;
};

// On the connection's thread: gathers the connection's notices when the
// scope of an engine call ends, also when the call fails.
class GatherNotices {
public:
    GatherNotices(engine::Connection& connection, NoticeGathering& gathering)
        : connection_(connection), gathering_(gathering)
    {
    }
    ~GatherNotices() { gathering_.gather(connection_); }
    GatherNotices(const GatherNotices&) = delete;
    GatherNotices& operator=(const GatherNotices&) = delete;

private:
    engine::Connection& connection_;
    NoticeGathering& gathering_;
};

// A result's cursor that gathers the notices its reading brings (a function
// called per row) after each batch. The connection outlives the cursor: a
// database closes its results before its connection.
class NoticeGatheringCursor : public engine::Cursor {
public:
    NoticeGatheringCursor(std::unique_ptr<engine::Cursor> cursor, engine::Connection& connection,
                          std::shared_ptr<NoticeGathering> gathering);

    const std::vector<engine::Column>& columns() const override { return cursor_->columns(); }
    bool fetch(engine::RowBatch& batch, std::size_t maxRows) override;
    bool atEnd() const override { return cursor_->atEnd(); }
    void close() override { cursor_->close(); }

private:
    std::unique_ptr<engine::Cursor> cursor_;
    engine::Connection& connection_;
    std::shared_ptr<NoticeGathering> gathering_;
};
