#include "engine/files/csv/csvcount.h"

#include "engine/files/csv/csvcontent.h"
#include "engine/files/csv/csvrange.h"
#include "engine/files/vtab/readahead.h"

#include "engine/threading/interruptflag.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

namespace engine::files {

namespace {

// How many records a range counts between two looks at its stop.
constexpr std::size_t stopStride = 4096;

// The records of one range that start from `start` and before the first line
// at or after its end, and where what follows them starts.
struct CountedRange : ReadAheadRange {
    std::size_t start = 0;
    std::size_t stop = 0;
    std::int64_t records = 0;
};

// Counts the records csvReadRange() would read from `from` (where a record or
// an empty line starts) up to the first line at or after `limit`. False when
// `stop` was requested before the range was counted.
bool countRange(const CsvContent& content, std::size_t from, std::size_t limit, const ReadAheadStop* stop,
                CountedRange& out)
{
    const CsvScanner& scanner = content.scanner();
    const char* d = scanner.data().data();
    limit = std::min(limit, content.dataEnd());
    CsvBreaks breaks(scanner.data(), content.dialect().quote);
    CsvRecord record;
    std::int64_t records = 0;
    std::size_t at = from;
    const std::size_t n = scanner.data().size();
    for (std::size_t step = 1; at < limit; ++step) {
        if (stop && step % stopStride == 0 && stop->requested())
            return false;
        // Most lines end at their first break: a line feed with no quote or
        // carriage return before it.
        const std::size_t p = breaks.next(at);
        if (p < n && d[p] == '\n') {
            records += p != at; // else an empty line
            at = p + 1;
            continue;
        }
        if (const std::size_t empty = scanner.emptyLineAt(at)) {
            at += empty;
            continue;
        }
        record.begin = at;
        bool quoted = false;
        if (!scanner.recordEnd(breaks, record, quoted))
            scanner.parse(at, record); // an end only the whole parse can tell
        at = record.next;
        ++records;
    }
    out.start = from;
    out.stop = at;
    out.records = records;
    return true;
}

// Where the first line at or after `from` starts (csvLineAtOrAfter()), or
// `to` where none starts before it: a range inside a long line is passed
// over without reading to the line's end, which the range before reads.
std::size_t lineStartIn(const CsvContent& content, std::size_t from, std::size_t to)
{
    const std::string_view data = content.scanner().data();
    if (from > content.dataStart() && to > from
        && data.substr(from - 1, to - from + 1).find_first_of("\r\n") == std::string_view::npos)
        return to;
    return csvLineAtOrAfter(content, from);
}

std::size_t pageSize()
{
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return page;
}

// Ranges of `step` bytes over [begin, end).
std::vector<std::size_t> rangeBounds(std::size_t begin, std::size_t end, std::size_t step)
{
    std::vector<std::size_t> bounds{begin};
    for (std::size_t at = begin + step; at < end; at += step)
        bounds.push_back(at);
    if (begin < end)
        bounds.push_back(end);
    return bounds;
}

// Gives back the mapped pages that lie wholly within [from, to), which the
// count has passed; a later read maps them again from the file.
void releasePages(const CsvContent& content, std::size_t from, std::size_t to)
{
    const std::size_t page = pageSize();
    from = (from + page - 1) / page * page;
    to = to / page * page;
    if (to <= from)
        return;
    const char* base = content.scanner().data().data();
    ::madvise(const_cast<char*>(base) + from, to - from, MADV_DONTNEED);
}

// The pages the count has passed, given back 8 MB at a time (each call stops
// every thread of the process that uses the mapping), by the workers where
// there are any.
class PassedPages {
public:
    explicit PassedPages(const CsvContent& content, std::size_t begin) : content_(content), released_(begin) {}

    // The reader is past `at`.
    void passed(std::size_t at)
    {
        const std::lock_guard lock(mutex_);
        passed_ = at;
    }
    // Gives back what was passed, once it is 8 MB or `all`.
    void release(bool all = false)
    {
        std::size_t from = 0;
        std::size_t to = 0;
        {
            const std::lock_guard lock(mutex_);
            if (passed_ < released_ + (all ? 0 : step))
                return;
            from = released_;
            to = released_ = passed_;
        }
        releasePages(content_, from, to);
    }

private:
    static constexpr std::size_t step = 8u << 20;

    const CsvContent& content_;
    std::mutex mutex_;
    std::size_t released_;
    std::size_t passed_ = 0;
};

} // namespace

std::int64_t csvCountRecords(const std::shared_ptr<CsvContent>& content)
{
    const std::size_t begin = content->dataStart();
    const std::size_t end = std::max(begin, content->dataEnd());
    const ReadAheadPlan plan = planReadAhead(end - begin);
    const std::vector<std::size_t> bounds = rangeBounds(begin, end, plan.rangeBytes);
    PassedPages pages(*content, begin);
    std::optional<ReadAhead> ahead;
    if (plan.workers > 0) {
        auto count = [content, &pages](std::size_t from, std::size_t to, std::unique_ptr<ReadAheadRange> into,
                                       const ReadAheadStop& stop) {
            pages.release();
            std::unique_ptr<ReadAheadRange> range = into ? std::move(into) : std::make_unique<CountedRange>();
            if (!countRange(*content, lineStartIn(*content, from, to), to, &stop,
                            static_cast<CountedRange&>(*range)))
                return std::unique_ptr<ReadAheadRange>();
            return range;
        };
        ahead.emplace(bounds, std::move(count), plan.workers, plan.ahead, bounds.size(), plan.readerWaits);
    }
    std::int64_t records = 0;
    std::size_t expected = begin; // where the next range's records start
    CountedRange own;
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        throwIfInterrupted();
        std::unique_ptr<ReadAheadRange> taken = ahead ? ahead->take(i) : nullptr;
        const auto* range = static_cast<const CountedRange*>(taken.get());
        // A worker guessed where the range's first record starts; it is where
        // the last one stopped, or the range is counted again from there.
        if (!range || range->start != expected) {
            countRange(*content, expected, bounds[i + 1], nullptr, own);
            range = &own;
        }
        records += range->records;
        expected = range->stop;
        pages.passed(bounds[i + 1]);
        if (ahead)
            ahead->giveBack(std::move(taken));
        else
            pages.release();
        // Whoever counted the range touched its pages: one lost by then shows now.
        content->checkIntact();
    }
    ahead.reset();
    pages.release(true);
    content->checkComplete();
    return records;
}

} // namespace engine::files
