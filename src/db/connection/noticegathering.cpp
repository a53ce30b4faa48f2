#include "db/connection/noticegathering.h"

#include "engine/connection.h"

void NoticeGathering::gather(engine::Connection& connection) noexcept
{
    try {
        engine::Notices notices = connection.takeNotices();
        if (notices.empty())
            return;
        const std::lock_guard lock(mutex_);
        notices_.append(std::move(notices));
    } catch (const std::bad_alloc&) {
        // The notices are lost; the statement's own outcome is not.
    }
}

void NoticeGathering::markNewSession()
{
    const std::lock_guard lock(mutex_);
    newSession_ = true;
}

StatementNotices NoticeGathering::notices() const
{
    const std::lock_guard lock(mutex_);
    StatementNotices result;
    result.kept.reserve(qsizetype(notices_.kept().size()));
    for (const engine::Notice& notice : notices_.kept())
        result.kept.append(StatementNotice{QString::fromStdString(notice.severity),
                                           QString::fromStdString(notice.message)});
    result.dropped = qint64(notices_.dropped());
    result.newSession = newSession_;
    return result;
}

NoticeGatheringCursor::NoticeGatheringCursor(std::unique_ptr<engine::Cursor> cursor, engine::Connection& connection,
                                             std::shared_ptr<NoticeGathering> gathering)
    : cursor_(std::move(cursor)), connection_(connection), gathering_(std::move(gathering))
{
}

bool NoticeGatheringCursor::fetch(engine::RowBatch& batch, std::size_t maxRows)
{
    const GatherNotices gather(connection_, *gathering_);
    return cursor_->fetch(batch, maxRows);
}
