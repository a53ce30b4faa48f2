/*
 * Records a transaction's row changes as entries in a log, with an index of the latest entry for
 * each record and each appended row. Every change first logs an entry that carries the index value
 * it replaces, then points the index at that entry. Lookups go from index to entry to decoded row.
 * Undoing walks the log backwards, puts the carried values back and cuts the entries off, so index
 * and log must always change together.
 */
#include "engine/files/commit/pendingrows.h"

#include "engine/files/commit/packedbytes.h"

#include <atomic>

namespace engine::files {

namespace {

std::atomic<std::size_t> memoryBudget{PendingRows::defaultMemoryBudget};

// Operation, id, previous index value and payload length, in the order in which log() writes and
// entryAt() reads them: 21 bytes.
constexpr std::size_t headerSize = 1 + 8 + 8 + 4;
constexpr std::size_t trailerSize = 8;


void putBytes(std::string& out, std::string_view bytes)
{
    putPacked(out, static_cast<std::uint32_t>(bytes.size()));
    out.append(bytes);
}

std::string takeBytes(std::string_view& in)
{
    const auto size = takePacked<std::uint32_t>(in);
    std::string bytes(in.substr(0, size));
    in.remove_prefix(size);
    return bytes;
}

// The row as the log holds it: its encoded record, then each value as a
// type byte (the variant's index) and its bytes.
std::string serialized(const PendingRow& row)
{
    std::string out;
    putBytes(out, row.encoded);
    putPacked(out, static_cast<std::uint32_t>(row.values.size()));
    for (const CellValue& value : row.values) {
        out += static_cast<char>(value.index());
        if (const auto* integer = std::get_if<std::int64_t>(&value))
            putPacked(out, *integer);
        else if (const auto* real = std::get_if<double>(&value))
            putPacked(out, *real);
        else if (const auto* text = std::get_if<std::string>(&value))
            putBytes(out, *text);
        else if (const auto* blob = std::get_if<Blob>(&value))
            putBytes(out, blob->bytes);
    }
    return out;
}

// Must read the fields just as serialized() wrote them; any type byte other than 1 to 4 stands for
// an empty value with no bytes after it.
PendingRow deserialized(std::string_view in)
{
    PendingRow row;
    row.encoded = takeBytes(in);
    const auto count = takePacked<std::uint32_t>(in);
    row.values.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const char type = in.front();
        in.remove_prefix(1);
        switch (type) {
        case 1: row.values.emplace_back(takePacked<std::int64_t>(in)); break;
        case 2: row.values.emplace_back(takePacked<double>(in)); break;
        case 3: row.values.emplace_back(takeBytes(in)); break;
        case 4: row.values.emplace_back(Blob{takeBytes(in)}); break;
        default: row.values.emplace_back(std::monostate{}); break;
        }
    }
    return row;
}

} // namespace

} // namespace engine::files

// Declared for the tests in engine/testseam/testseam.h, which this file does
// not include: the seam sits above the engine and nothing of it reaches down.
namespace engine::testseam {

void setPendingMemoryBudget(std::size_t bytes)
{
    // Only PendingRows made after this use the new budget, since the constructor reads it once.
    files::memoryBudget = bytes;
}

} // namespace engine::testseam

namespace engine::files {

PendingRows::PendingRows() : log_(memoryBudget.load()) {}

// Each entry: its header, the row's bytes, and the entry's own offset, by
// which undoing finds the entry before.
std::uint64_t PendingRows::log(Op op, std::int64_t id, std::uint64_t prev, const PendingRow* row)
{
    const std::string payload = row ? serialized(*row) : std::string();
    std::string entry;
    entry.reserve(headerSize + payload.size() + trailerSize);
    entry += static_cast<char>(op);
    putPacked(entry, id);
    putPacked(entry, prev);
    putPacked(entry, static_cast<std::uint32_t>(payload.size()));
    entry += payload;
    // The entry is not appended yet, so the log's size is the offset at which it will start. In an
    // empty log, an entry with a 30-byte payload takes 21 + 30 + 8 = 59 bytes and ends with 0; the
    // next one ends with 59.
    putPacked(entry, log_.size());
    return log_.append(entry);
}

PendingRows::Entry PendingRows::entryAt(std::uint64_t offset) const
{
    std::string_view header = log_.read(offset, headerSize);
    Entry e;
    e.op = static_cast<Op>(takePacked<char>(header));
    e.id = takePacked<std::int64_t>(header);
    e.prev = takePacked<std::uint64_t>(header);
    e.payload = takePacked<std::uint32_t>(header);
    return e;
}

const PendingRow& PendingRows::rowAt(std::uint64_t offset) const
{
    if (cachedAt_ != offset) {
        // The inner entryAt() copies its numbers out before the outer read, which may replace the
        // buffer that the header was read from.
        cached_ = deserialized(log_.read(offset + headerSize, entryAt(offset).payload));
        cachedAt_ = offset;
    }
    return cached_;
}

std::string PendingRows::encodedAt(std::uint64_t offset) const
{
    // The encoded record is the payload's first field, so it is taken without decoding the values
    // and without disturbing the cached row.
    std::string_view payload = log_.read(offset + headerSize, entryAt(offset).payload);
    return takeBytes(payload);
}

bool PendingRows::isDeleted(std::int64_t id) const
{
    // The lowest bit marks a deletion and the rest is the entry's offset: an entry at 100 is
    // indexed as 200 for a replacement and 201 for a deletion. The check for none must come first,
    // as none is no offset.
    const std::uint64_t at = records_.find(id);
    return at != RowIndex::none && (at & 1) != 0;
}

const PendingRow* PendingRows::replacement(std::int64_t id) const
{
    const std::uint64_t at = records_.find(id);
    return at == RowIndex::none || (at & 1) != 0 ? nullptr : &rowAt(at >> 1);
}

const PendingRow* PendingRows::appended(std::size_t index) const
{
    if (index >= appended_.size() || appended_[index] == RowIndex::none)
        return nullptr;
    return &rowAt(appended_[index]);
}

void PendingRows::setAppended(std::size_t index, std::uint64_t value)
{
    // Counts the new state and takes off the old one, so that replacing a live row by another
    // leaves the count as it was, while dropping or restoring a row moves it by one.
    liveAppended_ += (value != RowIndex::none);
    liveAppended_ -= (appended_[index] != RowIndex::none);
    appended_[index] = value;
}

std::int64_t PendingRows::insert(const PendingRow& row)
{
    const auto index = static_cast<std::int64_t>(appended_.size());
    appended_.push_back(log(Op::Insert, index, RowIndex::none, &row));
    ++liveAppended_;
    // Index 0 becomes id -1 and index 4 becomes -5, so appended rows never share an id with
    // records, whose ids are not negative; update() and remove() turn it back with -id - 1.
    return -index - 1;
}

void PendingRows::update(std::int64_t id, const PendingRow& row)
{
    if (id < 0) {
        const auto index = static_cast<std::size_t>(-id - 1);
        const std::uint64_t prev = appended_.at(index);
        setAppended(index, log(Op::Rewrite, -id - 1, prev, &row));
        return;
    }
    const std::uint64_t prev = records_.find(id);
    records_.set(id, log(Op::Replace, id, prev, &row) << 1);
}

void PendingRows::remove(std::int64_t id)
{
    if (id < 0) {
        const auto index = static_cast<std::size_t>(-id - 1);
        const std::uint64_t prev = appended_.at(index);
        log(Op::Drop, -id - 1, prev, nullptr);
        // The slot stays, empty, because removing it would shift the ids of the rows appended
        // after it.
        setAppended(index, RowIndex::none);
        return;
    }
    const std::uint64_t prev = records_.find(id);
    records_.set(id, log(Op::Delete, id, prev, nullptr) << 1 | 1);
}

void PendingRows::undoTo(std::uint64_t mark)
{
    // Nothing is left to keep, so the whole state is dropped without walking the log, and a
    // temporary file goes with it.
    if (mark == 0) {
        clear();
        return;
    }
    // Entries written after the undo can start at offsets that were cut off, and the cache, keyed
    // by offset, would return the old row for them.
    cachedAt_ = RowIndex::none;
    while (log_.size() > mark) {
        // The last 8 bytes hold the start of the last entry. Going from newest to oldest matters:
        // a record changed twice must end with the value from before its first undone change.
        std::string_view trailer = log_.read(log_.size() - trailerSize, trailerSize);
        const auto start = takePacked<std::uint64_t>(trailer);
        const Entry e = entryAt(start);
        switch (e.op) {
        case Op::Replace:
        case Op::Delete:
            records_.set(e.id, e.prev);
            break;
        case Op::Insert:
            // All later changes are undone by now, so this row is the last slot and is live again,
            // even if it had been removed afterwards.
            appended_.pop_back();
            --liveAppended_;
            break;
        case Op::Rewrite:
        case Op::Drop:
            // For these two operations the id is the slot's index, not a negative row id. The
            // value put back may be none, when a removed row had been rewritten.
            setAppended(static_cast<std::size_t>(e.id), e.prev);
            break;
        }
        log_.truncate(start);
    }
}

void PendingRows::clear()
{
    log_.clear();
    records_.clear();
    appended_ = {};
    liveAppended_ = 0;
    cachedAt_ = RowIndex::none;
    cached_ = {};
}

void PendingRows::eachChanged(const std::function<void(std::int64_t, const std::string*)>& visit) const
{
    records_.each([&](std::int64_t id, std::uint64_t at) {
        if (at & 1) {
            visit(id, nullptr);
            return;
        }
        // A copy, so that visit may read other rows without losing these bytes.
        const std::string encoded = encodedAt(at >> 1);
        visit(id, &encoded);
    });
}

void PendingRows::eachAppended(const std::function<void(const std::string&)>& visit) const
{
    // Slots of removed rows are skipped; the others come in the order they were inserted, with
    // their latest contents.
    for (const std::uint64_t at : appended_)
        if (at != RowIndex::none)
            visit(encodedAt(at));
}

} // namespace engine::files
