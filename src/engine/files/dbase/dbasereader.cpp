#include "engine/files/dbase/dbasereader.h"

#include <algorithm>
#include <cassert>

namespace engine::files::dbase {

namespace {

constexpr std::size_t chunkBytes = 1 << 20; // of a range read on the reader's thread alone

// Ranges of `step` records over [0, count); with workers, the first is an
// eighth of one, so that the first rows come soon and show which columns
// are used.
std::vector<std::size_t> rangeBounds(std::size_t count, std::size_t step, bool ahead)
{
    std::vector<std::size_t> bounds{0};
    if (count == 0)
        return bounds;
    for (std::size_t at = ahead ? std::max<std::size_t>(step / 8, 1) : step; at < count; at += step)
        bounds.push_back(at);
    bounds.push_back(count);
    return bounds;
}

} // namespace

DbaseReader::DbaseReader(std::shared_ptr<const LoadedTable> table)
    : table_(std::move(table)),
      file_(std::make_shared<const posix::FileReader>(
          posix::FileReader::open(table_->path, posix::FileReader::Kind::RegularOnly))),
      decoder_(table_->header, table_->text, table_->memo.get(), table_->fileName),
      asked_(table_->columns.size())
{
    ready_.asked = asked_.counts();
    const DbaseHeader& h = table_->header;
    const ReadAheadPlan plan = planReadAhead(static_cast<std::size_t>(h.recordCount) * h.recordLength);
    const std::size_t bytes = plan.workers > 0 ? plan.rangeBytes : chunkBytes;
    bounds_ = rangeBounds(h.recordCount, std::max<std::size_t>(1, bytes / h.recordLength),
                          plan.workers > 0);
    if (plan.workers == 0)
        return;
    auto decode = [this](std::size_t from, std::size_t to, std::unique_ptr<ReadAheadRange> into,
                         const ReadAheadStop& stop) {
        core_.keepOff();
        std::unique_ptr<ReadAheadRange> range = into ? std::move(into) : std::make_unique<DbaseRange>();
        if (!dbaseReadRange(*table_, *file_, from, to - from, asked_.decoded(), &stop,
                            static_cast<DbaseRange&>(*range)))
            range.reset();
        return range;
    };
    // The reader reads the first range itself (the first rows come as soon
    // as without workers); the workers start after it (takeAhead) and decode
    // the columns it used.
    ahead_ = std::make_unique<ReadAhead>(bounds_, std::move(decode), plan.workers, plan.ahead, 0,
                                         plan.readerWaits);
}

DbaseReader::~DbaseReader() = default;

bool DbaseReader::takeRange()
{
    if (index_ + 1 >= bounds_.size())
        return false;
    std::unique_ptr<DbaseRange> range = std::move(range_);
    bool read = false; // by a worker
    if (ahead_) {
        if (range)
            asked_.learn(range->count);
        range.reset(static_cast<DbaseRange*>(takeAhead(*ahead_, std::move(range), index_).release()));
        read = range != nullptr;
    }
    if (!read) {
        if (!range)
            range = std::make_unique<DbaseRange>();
        dbaseReadRange(*table_, *file_, bounds_[index_], bounds_[index_ + 1] - bounds_[index_], {},
                       nullptr, *range);
    }
    range_ = std::move(range);
    core_.note();
    ready_.cells = nullptr;
    ready_.places = range_->cells.places();
    ready_.texts = range_->cells.texts();
    ++index_;
    return true;
}

bool DbaseReader::next()
{
    if (current_ && live_ + 1 < range_->live.size()) {
        ++live_;
    } else {
        do {
            if (!takeRange()) {
                current_ = nullptr;
                ready_.cells = nullptr;
                return false;
            }
        } while (range_->live.empty());
        live_ = 0;
    }
    at_ = range_->live[live_];
    current_ = range_->record(at_);
    ready_.cells = range_->cells.row(at_);
    return true;
}

Value DbaseReader::cell(int column)
{
    assert(current_ && column >= 0 && static_cast<std::size_t>(column) < table_->columns.size());
    asked_.ask(column);
    if (const ReadyCell* c = range_->cells.cell(static_cast<std::size_t>(at_), column))
        return range_->cells.value(*c);
    return decoder_.decode(table_->columns[static_cast<std::size_t>(column)], current_,
                           range_->first + at_ + 1);
}

} // namespace engine::files::dbase
