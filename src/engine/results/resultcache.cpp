#include "engine/results/resultcache.h"

#include "engine/results/spillfile.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <mutex>
#include <stdexcept>

#include <sys/statvfs.h>

namespace {

// A batch aims at this many bytes: large enough that per-batch costs vanish,
// small enough that reading one back from the file is quick.
std::size_t batchBytesFor(std::size_t budget)
{
    return std::clamp<std::size_t>(budget / 32, 4u << 10, 4u << 20);
}

// Rows of the first batch, read before the size of a row is known.
constexpr std::size_t firstFetchRows = 256;

} // namespace

// A run of consecutive rows: in memory, or written to the spill file.
struct Slot {
    std::size_t firstRow = 0;
    std::size_t rows = 0;
    std::unique_ptr<engine::RowBatch> batch; // null once spilled
    SpillFile::Extent extent;
};

// A spilled batch read back from the file.
struct LoadedBatch {
    std::size_t slot = 0;
    std::unique_ptr<engine::RowBatch> batch;
    std::size_t bytes = 0;
};

// A batch is filled by the reading thread while nobody else can see it, then
// published under the mutex as a whole; published batches never change, so
// a value's view stays valid while another batch arrives.
struct ResultCache::Impl {
    // The reading thread's alone.
    std::unique_ptr<engine::Cursor> cursor;
    std::size_t rowBytes = 0; // a row's size in the last batch read
    // The storage of the batch spilled last, emptied, for the next batch:
    // a scan that spills reuses one allocation instead of faulting in new ones.
    std::unique_ptr<engine::RowBatch> spare;

    // Set once.
    std::vector<engine::Column> columns;
    int columnCount = 0;
    std::size_t batchBytes = 0;    // target size of one batch
    std::size_t residentLimit = 0; // batches kept in memory as they are read
    std::size_t loadedLimit = 0;   // spilled batches read back, most recent first
    std::uint64_t spillBudget = 0;

    mutable std::mutex mutex; // guards what follows
    std::vector<Slot> slots;
    std::size_t rowCount = 0;
    bool atEnd = false;
    std::size_t residentBytes = 0;
    std::vector<LoadedBatch> loaded;
    std::size_t loadedBytes = 0;
    // A spilled batch larger than loadedLimit (a huge value): held alone
    // while its rows are shown, dropped when another batch is read back.
    LoadedBatch oversized;
    std::shared_ptr<SpillFile> file; // opened at the first spill
    std::size_t spilledBytes = 0;
    // The batch of the last value() call, so a scan finds it at once.
    const engine::RowBatch* current = nullptr;
    std::size_t currentFirst = 0;
    std::size_t currentEnd = 0;

    std::size_t fetchSlot(std::size_t wanted, const BatchSeen& seen = {});
    std::unique_ptr<engine::RowBatch> emptyBatch(std::size_t rows);
    void publish(std::unique_ptr<engine::RowBatch> batch, bool more);
    std::size_t slotOf(std::size_t row) const;
    const engine::RowBatch& batchOf(std::size_t slot);
    const engine::RowBatch& load(std::size_t slot);
    void forgetCurrent(const engine::RowBatch* batch);
};

// A batch to fill with about rows rows, its storage reserved when the size
// of a row is known.
std::unique_ptr<engine::RowBatch> ResultCache::Impl::emptyBatch(std::size_t rows)
{
    std::unique_ptr<engine::RowBatch> batch =
        spare ? std::move(spare) : std::make_unique<engine::RowBatch>(columnCount);
    if (rowBytes != 0) {
        const std::size_t bytes = std::min(batchBytes, rows * rowBytes);
        batch->reserveBytes(bytes + bytes / 16);
    }
    return batch;
}

// Reads up to wanted rows as one new batch; returns how many came.
std::size_t ResultCache::Impl::fetchSlot(std::size_t wanted, const BatchSeen& seen)
{
    const std::size_t planned =
        rowBytes != 0 ? std::max<std::size_t>(1, batchBytes / rowBytes) : firstFetchRows;
    const std::size_t rows = std::min(wanted, planned);
    std::unique_ptr<engine::RowBatch> batch = emptyBatch(rows);
    bool more = false;
    try {
        more = cursor->fetch(*batch, rows);
    } catch (...) {
        // The rows of the failed call are not kept (the last may be partial),
        // so the result ends at the rows read before it.
        const std::lock_guard lock(mutex);
        atEnd = true;
        throw;
    }
    const std::size_t got = batch->rowCount();
    if (got != 0)
        rowBytes = std::max<std::size_t>(1, batch->byteSize() / got);
    if (seen && got != 0)
        seen(*batch);
    publish(std::move(batch), more);
    return got;
}

// Adds the batch to the result; beyond the memory budget it goes to the file
// first, and storage grown beyond a batch's target size is given back.
void ResultCache::Impl::publish(std::unique_ptr<engine::RowBatch> batch, bool more)
{
    const std::size_t rows = batch->rowCount();
    const std::size_t bytes = batch->byteSize();
    bool toFile = false;
    std::shared_ptr<SpillFile> spillTo;
    {
        const std::lock_guard lock(mutex);
        toFile = rows != 0 && residentBytes + bytes > residentLimit;
        if (toFile && !file)
            file = std::make_shared<SpillFile>();
        spillTo = file;
    }
    Slot slot;
    slot.rows = rows;
    if (toFile) {
        const engine::RowBatch::FlatForm flat = batch->flatForm();
        slot.extent = spillTo->append({std::string_view(flat.header.data(), flat.header.size()),
                                       flat.rowStarts, flat.values});
    } else if (rows != 0) {
        slot.batch = std::move(batch);
    }
    {
        const std::lock_guard lock(mutex);
        slot.firstRow = rowCount;
        if (rows != 0) {
            if (toFile)
                spilledBytes += slot.extent.size;
            else
                residentBytes += bytes;
            slots.push_back(std::move(slot));
        }
        rowCount += rows;
        if (!more)
            atEnd = true;
    }
    if (batch && bytes <= 2 * batchBytes) {
        batch->clear();
        spare = std::move(batch);
    }
}

std::size_t ResultCache::Impl::slotOf(std::size_t row) const
{
    auto after = std::upper_bound(slots.begin(), slots.end(), row,
                                  [](std::size_t r, const Slot& s) { return r < s.firstRow; });
    return static_cast<std::size_t>(after - slots.begin()) - 1;
}

const engine::RowBatch& ResultCache::Impl::batchOf(std::size_t slot)
{
    const Slot& s = slots[slot];
    return s.batch ? *s.batch : load(slot);
}

void ResultCache::Impl::forgetCurrent(const engine::RowBatch* batch)
{
    if (current == batch) {
        current = nullptr;
        currentEnd = 0;
    }
}

// A spilled batch, from the recently read ones or from the file.
const engine::RowBatch& ResultCache::Impl::load(std::size_t slot)
{
    if (oversized.batch && oversized.slot == slot)
        return *oversized.batch;
    auto hit = std::find_if(loaded.begin(), loaded.end(),
                            [slot](const LoadedBatch& b) { return b.slot == slot; });
    if (hit != loaded.end()) {
        std::rotate(loaded.begin(), hit, hit + 1);
        return *loaded.front().batch;
    }
    const std::vector<char> flat = file->read(slots[slot].extent);
    auto batch = std::make_unique<engine::RowBatch>(
        engine::RowBatch::deserialize(flat.data(), flat.size()));
    const std::size_t bytes = batch->byteSize();
    if (bytes > loadedLimit) {
        oversized = LoadedBatch{slot, std::move(batch), bytes};
        return *oversized.batch;
    }
    while (!loaded.empty() && loadedBytes + bytes > loadedLimit) {
        loadedBytes -= loaded.back().bytes;
        forgetCurrent(loaded.back().batch.get());
        loaded.pop_back();
    }
    loaded.insert(loaded.begin(), LoadedBatch{slot, std::move(batch), bytes});
    loadedBytes += bytes;
    return *loaded.front().batch;
}

ResultCache::ResultCache(std::unique_ptr<engine::Cursor> cursor, std::size_t memoryBudget,
                         std::uint64_t spillBudget)
    : d(std::make_unique<Impl>())
{
    d->cursor = std::move(cursor);
    d->columns = d->cursor->columns();
    d->columnCount = static_cast<int>(d->columns.size());
    d->batchBytes = batchBytesFor(memoryBudget);
    d->loadedLimit = std::max(2 * d->batchBytes, memoryBudget / 8);
    const std::size_t reserved = d->loadedLimit + d->batchBytes;
    d->residentLimit = memoryBudget > reserved ? memoryBudget - reserved : 0;
    d->spillBudget = spillBudget;
    d->atEnd = d->cursor->atEnd();
}

ResultCache::~ResultCache() = default;

const std::vector<engine::Column>& ResultCache::columns() const
{
    return d->columns;
}

int ResultCache::columnCount() const
{
    return d->columnCount;
}

std::size_t ResultCache::rowCount() const
{
    const std::lock_guard lock(d->mutex);
    return d->rowCount;
}

bool ResultCache::atEnd() const
{
    const std::lock_guard lock(d->mutex);
    return d->atEnd;
}

std::size_t ResultCache::fetchMore(std::size_t rows)
{
    std::size_t added = 0;
    while (added < rows && !atEnd()) {
        const std::size_t got = d->fetchSlot(rows - added);
        added += got;
        if (got == 0 && !atEnd())
            break; // the cursor has nothing now; the caller may ask again
    }
    return added;
}

std::size_t ResultCache::fetchBatch(const BatchSeen& seen)
{
    return atEnd() ? 0 : d->fetchSlot(std::numeric_limits<std::size_t>::max(), seen);
}

void ResultCache::fetchAll()
{
    while (!atEnd())
        if (fetchMore(std::numeric_limits<std::size_t>::max()) == 0)
            break;
}

engine::Value ResultCache::value(std::size_t row, int column)
{
    if (column < 0 || column >= d->columnCount)
        throw std::out_of_range("result column out of range");
    const std::lock_guard lock(d->mutex);
    if (row >= d->currentFirst && row < d->currentEnd)
        return d->current->value(row - d->currentFirst, column);
    if (row >= d->rowCount)
        throw std::out_of_range("result row not read yet");
    const std::size_t slot = d->slotOf(row);
    const Slot& s = d->slots[slot];
    if (d->oversized.batch && d->oversized.slot != slot) { // its rows are no longer shown
        d->forgetCurrent(d->oversized.batch.get());
        d->oversized = LoadedBatch();
    }
    d->current = &d->batchOf(slot);
    d->currentFirst = s.firstRow;
    d->currentEnd = s.firstRow + s.rows;
    return d->current->value(row - d->currentFirst, column);
}

ResultCache::Batch ResultCache::batchAt(std::size_t row) const
{
    Batch batch;
    SpillFile::Extent extent;
    std::shared_ptr<SpillFile> file;
    {
        const std::lock_guard lock(d->mutex);
        if (row >= d->rowCount)
            throw std::out_of_range("result row not read yet");
        const Slot& s = d->slots[d->slotOf(row)];
        batch.firstRow = s.firstRow;
        if (s.batch) { // published batches in memory never change nor go
            batch.rows = s.batch.get();
            return batch;
        }
        extent = s.extent;
        file = d->file;
    }
    const std::vector<char> flat = file->read(extent);
    batch.read = std::make_unique<engine::RowBatch>(engine::RowBatch::deserialize(flat.data(), flat.size()));
    batch.rows = batch.read.get();
    return batch;
}

std::size_t ResultCache::memoryBytes() const
{
    const std::lock_guard lock(d->mutex);
    return d->residentBytes + d->loadedBytes + d->oversized.bytes;
}

std::size_t ResultCache::spilledBytes() const
{
    const std::lock_guard lock(d->mutex);
    return d->spilledBytes;
}

bool ResultCache::spillFull() const
{
    const std::lock_guard lock(d->mutex);
    return d->spilledBytes >= d->spillBudget;
}

std::uint64_t ResultCache::defaultSpillBudget()
{
    constexpr std::uint64_t gigabyte = 1ull << 30;
    struct statvfs fs {};
    if (::statvfs(SpillFile::systemTempDirectory().c_str(), &fs) != 0)
        return 4 * gigabyte;
    const std::uint64_t free = std::uint64_t(fs.f_bavail) * fs.f_frsize;
    return std::min(4 * gigabyte, free > gigabyte ? free - gigabyte : 0);
}

void ResultCache::close()
{
    d->cursor->close();
    const std::lock_guard lock(d->mutex);
    d->atEnd = true;
}
