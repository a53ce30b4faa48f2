#include "engine/files/csv/csvreader.h"

#include "engine/files/csv/csvcell.h"
#include "engine/files/csv/csvfields.h"

#include "engine/threading/interruptflag.h"

#include <algorithm>
#include <limits>

#include <sys/mman.h>
#include <unistd.h>

namespace engine::files {

Value csvCellOf(CsvContent& content, const CsvRecord& record, std::int64_t line, int column,
                std::string& buffer)
{
    return *csvCellWith(content, record, column, [&](const CsvField& field) {
        return std::optional<std::string_view>(content.text(field, line, column, buffer));
    });
}

Value csvFieldValue(CsvContent& content, const CsvField& field, std::int64_t line, int column,
                    std::string& buffer)
{
    return *csvFieldWith(content, field, column, [&](const CsvField& f) {
        return std::optional<std::string_view>(content.text(f, line, column, buffer));
    });
}

namespace {

constexpr std::size_t releaseStep = 8 << 20;

// Ranges of `step` bytes over [begin, end); the first is an eighth of one,
// so that the first rows come soon and show which columns are used.
std::vector<std::size_t> rangeBounds(std::size_t begin, std::size_t end, std::size_t step)
{
    std::vector<std::size_t> bounds{begin};
    if (begin >= end)
        return bounds;
    for (std::size_t at = begin + std::max<std::size_t>(step / 8, 1); at < end; at += step)
        bounds.push_back(at);
    bounds.push_back(end);
    return bounds;
}

// Gives back the mapped pages of [from, to) (page-aligned). The mapping is
// read-only and private, so the pages read again from the file (or from the
// zero pages the SIGBUS guard put in place of lost ones).
void releasePages(const CsvContent& content, std::size_t from, std::size_t to)
{
    if (to <= from)
        return;
    const char* base = content.scanner().data().data();
    ::madvise(const_cast<char*>(base) + from, to - from, MADV_DONTNEED);
}

// The value cell() gives of a decoded cell; none where the cell was not
// decoded (cell() decodes it then, and may fail there).
std::optional<Value> readyValue(const CsvRange& range, std::size_t record, int column)
{
    const ReadyCell* c = range.cell(record, column);
    if (!c)
        return std::nullopt;
    switch (c->kind) {
    case ReadyCell::Kind::Null:
        return Value{};
    case ReadyCell::Kind::Integer:
        return integerValue(c->integer);
    case ReadyCell::Kind::Real:
        return realValue(c->real);
    case ReadyCell::Kind::Text:
        return textValue(std::string_view(range.texts.data() + c->offset, c->size));
    case ReadyCell::Kind::Later:
        break;
    }
    return std::nullopt;
}

// Marks the records of a range the filter may let through, from the cells
// decoded with it; the others the reader passes over.
void keepMayMatch(const ScanFilter& filter, CsvRange& range)
{
    if (range.records.size() > std::numeric_limits<std::uint32_t>::max())
        return;
    for (std::size_t i = 0; i < range.records.size(); ++i)
        if (!filter.rulesOutWith([&](int column) { return readyValue(range, i, column); }))
            range.kept.push_back(static_cast<std::uint32_t>(i));
    range.filtered = true;
}

std::vector<int> withColumns(std::vector<int> columns, const std::vector<int>& more)
{
    columns.insert(columns.end(), more.begin(), more.end());
    std::sort(columns.begin(), columns.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    return columns;
}

} // namespace

CsvReader::CsvReader(std::shared_ptr<CsvContent> content)
    : content_(std::move(content)), expected_(content_->dataStart()),
      expectedLine_(content_->dataStartLine()), buffers_(content_->fields().size()),
      asked_(content_->fields().size()), shared_(std::make_shared<Shared>())
{
    ready_.asked = asked_.data();
    const std::size_t begin = content_->dataStart();
    const std::size_t end = std::max(begin, content_->dataEnd());
    const ReadAheadPlan plan = planReadAhead(end - begin);
    bounds_ = rangeBounds(begin, end, plan.rangeBytes);
    if (plan.workers == 0)
        return;
    auto decode = [content = content_, shared = shared_](std::size_t from, std::size_t to,
                                                        std::unique_ptr<ReadAheadRange> into,
                                                        const ReadAheadStop& stop) {
        std::unique_ptr<ReadAheadRange> range = into ? std::move(into) : std::make_unique<CsvRange>();
        std::vector<int> columns;
        std::size_t releaseFrom = 0;
        std::size_t releaseTo = 0;
        std::shared_ptr<const ScanFilter> filter;
        {
            const std::lock_guard lock(shared->mutex);
            columns = shared->columns;
            filter = shared->filter;
            releaseFrom = shared->released;
            releaseTo = shared->releaseTo;
            shared->released = releaseTo;
        }
        releasePages(*content, releaseFrom, releaseTo);
        if (filter)
            columns = withColumns(std::move(columns), filter->columns());
        const std::size_t start = csvLineAtOrAfter(*content, from);
        auto& csv = static_cast<CsvRange&>(*range);
        if (!csvReadRange(*content, start, to, columns, &stop, csv))
            range.reset();
        else if (filter)
            keepMayMatch(*filter, csv);
        return range;
    };
    // The reader reads the first range itself (the first rows come as soon
    // as without workers); the workers start after it and decode the columns
    // it used.
    ahead_ = std::make_unique<ReadAhead>(bounds_, std::move(decode), plan.workers, plan.ahead, 0,
                                         plan.readerWaits);
}

CsvReader::~CsvReader() = default;

void CsvReader::skipRuledOut(const ScanFilter* filter)
{
    if (!ahead_)
        return; // no range is decoded ahead
    filter_ = filter && !filter->empty() ? std::make_shared<const ScanFilter>(*filter) : nullptr;
    const std::lock_guard lock(shared_->mutex);
    shared_->filter = filter_;
}

// Gives back the pages before `at` once a scan is 8 MB past the last ones
// given back; a worker reading ahead does it, where there are any.
void CsvReader::releaseBehind(std::size_t at)
{
    if (at < released_ + releaseStep)
        return;
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t to = at / page * page;
    if (ahead_) {
        const std::lock_guard lock(shared_->mutex);
        shared_->releaseTo = to;
    } else {
        releasePages(*content_, released_, to);
    }
    released_ = to;
}

// Asks the cache for the cells of the records a little ahead and for the
// texts past this record's: a worker wrote them on another core, so that
// otherwise each waits for memory when SQLite first reads it.
void CsvReader::prefetchAhead() const
{
    constexpr std::size_t cellsAhead = 32;   // records
    constexpr std::size_t textsAhead = 2048; // bytes, about as many records
    const std::size_t decoded = range_->decoded;
    if (at_ + cellsAhead < range_->records.size()) {
        const ReadyCell* cells = ready_.cells + cellsAhead * decoded;
        __builtin_prefetch(cells);
        __builtin_prefetch(cells + decoded - 1);
    }
    const std::size_t texts = range_->texts.size();
    for (std::size_t i = 0; i < decoded; ++i) {
        if (ready_.cells[i].kind == ReadyCell::Kind::Text) {
            const std::size_t at = ready_.cells[i].offset + textsAhead;
            if (at < texts)
                __builtin_prefetch(ready_.texts + at);
            if (at + 64 < texts)
                __builtin_prefetch(ready_.texts + at + 64);
            break;
        }
    }
}

// Which columns the ranges ahead decode: those asked for in at least a
// quarter of the records of the range just read.
void CsvReader::learn()
{
    const std::size_t records = range_->records.size();
    if (records == 0 || (skipping() && range_->kept.empty()))
        return; // nothing was asked of it
    std::vector<int> columns;
    for (std::size_t i = 0; i < asked_.size(); ++i)
        if (asked_[i] > 0 && asked_[i] * 4 >= records)
            columns.push_back(static_cast<int>(i));
    const std::lock_guard lock(shared_->mutex);
    shared_->columns = std::move(columns);
}

// The next range as a worker read it; null where none did.
std::unique_ptr<CsvRange> CsvReader::decodedRange()
{
    throwIfInterrupted();
    if (range_) {
        learn();
        ahead_->giveBack(std::move(range_));
    }
    if (index_ == 1)
        ahead_->allow(bounds_.size());
    return std::unique_ptr<CsvRange>(static_cast<CsvRange*>(ahead_->take(index_).release()));
}

bool CsvReader::takeRange()
{
    if (index_ + 1 >= bounds_.size())
        return false;
    std::unique_ptr<CsvRange> range = ahead_ ? decodedRange() : std::move(range_);
    // A worker guessed where the range's first record starts; it is where
    // the last one stopped, or the range is read again from there (its
    // records found, their fields split only as they are asked for: the
    // first rows do not wait for the range).
    if (!range || range->start != expected_) {
        if (!range)
            range = std::make_unique<CsvRange>();
        csvReadRange(*content_, expected_, bounds_[index_ + 1], {}, nullptr, *range);
    }
    range_ = std::move(range);
    ready_.cells = nullptr;
    ready_.places = range_->slots.data();
    ready_.texts = range_->texts.data();
    rangeLine_ = expectedLine_;
    expectedLine_ += range_->lines;
    expected_ = range_->stop;
    ++index_;
    std::fill(asked_.begin(), asked_.end(), 0);
    // Whoever read the range touched its pages: one lost by then shows now.
    content_->checkIntact();
    return true;
}

bool CsvReader::nextInRange()
{
    if (skipping()) {
        if (keptAt_ + 1 >= range_->kept.size())
            return false;
        at_ = range_->kept[++keptAt_];
        return true;
    }
    if (at_ + 1 >= range_->records.size())
        return false;
    ++at_;
    return true;
}

bool CsvReader::firstInRange()
{
    if (skipping()) {
        if (range_->kept.empty())
            return false;
        keptAt_ = 0;
        at_ = range_->kept[0];
        return true;
    }
    if (range_->records.empty())
        return false;
    at_ = 0;
    return true;
}

bool CsvReader::next()
{
    if (!range_ || !nextInRange()) {
        do {
            if (!takeRange()) {
                ready_.cells = nullptr;
                content_->checkComplete();
                return false;
            }
        } while (!firstInRange());
        releaseBehind(range_->records.front().begin);
    }
    entry_ = &range_->records[at_];
    split_ = false;
    if (range_->decoded > 0) {
        ready_.cells = range_->cells.data() + at_ * range_->decoded;
        prefetchAhead();
        // The file's bytes were read when the range was; a page another
        // read has lost since fails the record as it fails a cell.
        content_->checkIntact();
    }
    return true;
}

Value CsvReader::cell(int column)
{
    ++asked_[static_cast<std::size_t>(column)];
    if (const std::optional<Value> value = readyValue(*range_, at_, column))
        return *value;
    return splitCell(column);
}

// The cell from the current record split up to the column, and one field
// past the last column (that of a record with more fields holds the rest);
// in a record without quotes, found between its delimiters. Runs of blanks,
// one delimiter, are joined over the whole record.
Value CsvReader::splitCell(int column)
{
    const CsvScanner& scanner = content_->scanner();
    const auto index = static_cast<std::size_t>(column);
    const std::int64_t line = rangeLine_ + entry_->line;
    if (entry_->unquoted && (!split_ || record_.fields.size() <= index)
        && csvBetweenDelimiters(*content_, column)) {
        content_->checkIntact();
        return *csvUnquotedCell(*content_, entry_->begin, entry_->end, column, [&](const CsvField& field) {
            return std::optional<std::string_view>(content_->text(field, line, column, buffers_[index]));
        });
    }
    if (!split_) {
        split_ = true;
        record_.fields.clear();
        record_.begin = entry_->begin;
        record_.end = entry_->end;
        record_.innerBreaks = 0;
        complete_ = entry_->parsed;
        if (complete_)
            csvSplit(scanner, content_->dialect(), entry_->begin, record_);
    }
    const std::size_t needed = index + 1 + (index + 1 == buffers_.size());
    if (!complete_ && record_.fields.size() < needed) {
        if (content_->dialect().blankRuns) {
            csvSplit(scanner, content_->dialect(), record_.begin, record_);
            complete_ = true;
        } else {
            complete_ = scanner.splitFields(record_, needed);
        }
    }
    content_->checkIntact();
    return csvCellOf(*content_, record_, line, column, buffers_[index]);
}

} // namespace engine::files
