#include "resultcache.h"

#include "spillfile.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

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
    std::size_t plannedRows = 0; // how many the batch takes while it is the tail
    std::unique_ptr<engine::RowBatch> batch; // null once spilled
    SpillFile::Extent extent;
};

// A spilled batch read back from the file.
struct LoadedBatch {
    std::size_t slot = 0;
    std::unique_ptr<engine::RowBatch> batch;
    std::size_t bytes = 0;
};

struct ResultCache::Impl {
    std::unique_ptr<engine::Cursor> cursor;
    std::vector<engine::Column> columns;
    int columnCount = 0;

    std::size_t batchBytes = 0;    // target size of one batch
    std::size_t residentLimit = 0; // batches kept in memory as they are read
    std::size_t loadedLimit = 0;   // spilled batches read back, most recent first

    std::vector<Slot> slots;
    bool tailOpen = false; // the last slot still takes rows
    std::size_t rowCount = 0;
    bool atEnd = false;
    std::size_t residentBytes = 0;
    std::size_t rowBytes = 0; // a row's size in the last batch that was sealed

    std::vector<LoadedBatch> loaded;
    std::size_t loadedBytes = 0;
    std::unique_ptr<SpillFile> file; // opened at the first spill
    // The storage of the batch spilled last, emptied, for the next batch:
    // a scan that spills reuses one allocation instead of faulting in new ones.
    std::unique_ptr<engine::RowBatch> spare;
    std::size_t spilledBytes = 0;

    // The batch of the last value() call, so a scan finds it at once.
    const engine::RowBatch* current = nullptr;
    std::size_t currentFirst = 0;
    std::size_t currentEnd = 0;

    Slot& openTail();
    std::size_t fetchIntoTail(std::size_t wanted);
    void sealTail();
    void spill(Slot& slot);
    std::size_t slotOf(std::size_t row) const;
    const engine::RowBatch& batchOf(std::size_t slot);
    const engine::RowBatch& load(std::size_t slot);
};

Slot& ResultCache::Impl::openTail()
{
    if (tailOpen)
        return slots.back();
    Slot slot;
    slot.firstRow = rowCount;
    slot.batch = spare ? std::move(spare) : std::make_unique<engine::RowBatch>(columnCount);
    if (rowBytes != 0) {
        slot.plannedRows = std::max<std::size_t>(1, batchBytes / rowBytes);
        slot.batch->reserveBytes(batchBytes + batchBytes / 16);
    } else {
        slot.plannedRows = firstFetchRows;
    }
    residentBytes += slot.batch->byteSize();
    slots.push_back(std::move(slot));
    tailOpen = true;
    return slots.back();
}

// Reads up to wanted rows into the last batch; returns how many came.
std::size_t ResultCache::Impl::fetchIntoTail(std::size_t wanted)
{
    Slot& tail = openTail();
    const std::size_t bytesBefore = tail.batch->byteSize();
    bool more = false;
    try {
        more = cursor->fetch(*tail.batch, std::min(wanted, tail.plannedRows - tail.rows));
    } catch (...) {
        // The rows of the failed call are not kept (the last may be partial),
        // so the result ends at the rows read before it.
        residentBytes += tail.batch->byteSize() - bytesBefore;
        atEnd = true;
        sealTail();
        throw;
    }
    const std::size_t got = tail.batch->rowCount() - tail.rows;
    const std::size_t bytesAfter = tail.batch->byteSize();
    tail.rows += got;
    rowCount += got;
    residentBytes += bytesAfter - bytesBefore;
    if (!more)
        atEnd = true;
    if (atEnd || tail.rows >= tail.plannedRows)
        sealTail();
    return got;
}

// The last batch takes no more rows; beyond the budget it goes to the file.
void ResultCache::Impl::sealTail()
{
    if (!tailOpen)
        return;
    tailOpen = false;
    Slot& tail = slots.back();
    if (tail.rows != 0)
        rowBytes = std::max<std::size_t>(1, tail.batch->byteSize() / tail.rows);
    if (tail.rows == 0 && atEnd) {
        residentBytes -= tail.batch->byteSize();
        slots.pop_back();
        current = nullptr;
        currentEnd = 0;
        return;
    }
    if (residentBytes > residentLimit)
        spill(tail);
}

void ResultCache::Impl::spill(Slot& slot)
{
    if (!file)
        file = std::make_unique<SpillFile>();
    const engine::RowBatch::FlatForm flat = slot.batch->flatForm();
    slot.extent = file->append({std::string_view(flat.header.data(), flat.header.size()),
                                flat.rowStarts, flat.values});
    spilledBytes += slot.extent.size;
    residentBytes -= slot.batch->byteSize();
    if (current == slot.batch.get()) {
        current = nullptr;
        currentEnd = 0;
    }
    slot.batch->clear();
    spare = std::move(slot.batch);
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

// A spilled batch, from the recently read ones or from the file.
const engine::RowBatch& ResultCache::Impl::load(std::size_t slot)
{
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
    while (!loaded.empty() && loadedBytes + bytes > loadedLimit) {
        loadedBytes -= loaded.back().bytes;
        if (current == loaded.back().batch.get()) {
            current = nullptr;
            currentEnd = 0;
        }
        loaded.pop_back();
    }
    loaded.insert(loaded.begin(), LoadedBatch{slot, std::move(batch), bytes});
    loadedBytes += bytes;
    return *loaded.front().batch;
}

ResultCache::ResultCache(std::unique_ptr<engine::Cursor> cursor, std::size_t memoryBudget)
    : d(std::make_unique<Impl>())
{
    d->cursor = std::move(cursor);
    d->columns = d->cursor->columns();
    d->columnCount = static_cast<int>(d->columns.size());
    d->batchBytes = batchBytesFor(memoryBudget);
    d->loadedLimit = std::max(2 * d->batchBytes, memoryBudget / 8);
    const std::size_t reserved = d->loadedLimit + d->batchBytes;
    d->residentLimit = memoryBudget > reserved ? memoryBudget - reserved : 0;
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
    return d->rowCount;
}

bool ResultCache::atEnd() const
{
    return d->atEnd;
}

std::size_t ResultCache::fetchMore(std::size_t rows)
{
    std::size_t added = 0;
    while (added < rows && !d->atEnd) {
        const std::size_t got = d->fetchIntoTail(rows - added);
        added += got;
        if (got == 0 && !d->atEnd)
            break; // the cursor has nothing now; the caller may ask again
    }
    return added;
}

void ResultCache::fetchAll()
{
    while (!d->atEnd)
        if (fetchMore(std::numeric_limits<std::size_t>::max()) == 0)
            break;
}

engine::Value ResultCache::value(std::size_t row, int column)
{
    if (column < 0 || column >= d->columnCount)
        throw std::out_of_range("result column out of range");
    if (row >= d->currentFirst && row < d->currentEnd)
        return d->current->value(row - d->currentFirst, column);
    if (row >= d->rowCount)
        throw std::out_of_range("result row not read yet");
    const std::size_t slot = d->slotOf(row);
    const Slot& s = d->slots[slot];
    d->current = &d->batchOf(slot);
    d->currentFirst = s.firstRow;
    d->currentEnd = s.firstRow + s.rows;
    return d->current->value(row - d->currentFirst, column);
}

std::size_t ResultCache::memoryBytes() const
{
    return d->residentBytes + d->loadedBytes;
}

std::size_t ResultCache::spilledBytes() const
{
    return d->spilledBytes;
}

void ResultCache::close()
{
    d->cursor->close();
    d->atEnd = true;
    d->sealTail();
}
