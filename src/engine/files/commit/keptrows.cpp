/*
 * Serializes rows into one log and decodes them again in the same order. The add method turns a
 * row into bytes with bytesOf and appends them after their length; forEach walks the log from
 * offset 0, reading a length, then that many bytes, which readRow decodes. Writer and reader must
 * agree on the layout, since nothing in the log describes it.
 */
#include "engine/files/commit/keptrows.h"

#include "engine/files/commit/packedbytes.h"

namespace engine::files {

namespace {

// A row's bytes: per cell a tag (the variant's index), then for a number
// its 8 bytes, for a text or BLOB its length (8 bytes) and its bytes.
std::string bytesOf(const Record& row)
{
    std::string out;
    // The cell count comes first, so readRow can size the row before it decodes. A row of the
    // integer 7 and the text ab takes 8 + (1 + 8) + (1 + 8 + 2) = 28 bytes, and 36 in the log with
    // its length.
    putPacked(out, static_cast<std::uint64_t>(row.size()));
    for (const CellValue& cell : row) {
        out += static_cast<char>(cell.index());
        if (const auto* i = std::get_if<std::int64_t>(&cell))
            putPacked(out, *i);
        else if (const auto* r = std::get_if<double>(&cell))
            putPacked(out, *r);
        else if (const auto* t = std::get_if<std::string>(&cell)) {
            putPacked(out, static_cast<std::uint64_t>(t->size()));
            out += *t;
        } else if (const auto* b = std::get_if<Blob>(&cell)) {
            putPacked(out, static_cast<std::uint64_t>(b->bytes.size()));
            out += b->bytes;
        }
    }
    return out;
}

std::string takeText(std::string_view& in)
{
    const auto size = static_cast<std::size_t>(takePacked<std::uint64_t>(in));
    std::string text(in.substr(0, size));
    in.remove_prefix(size);
    return text;
}

void readRow(std::string_view in, Record& row)
{
    row.resize(static_cast<std::size_t>(takePacked<std::uint64_t>(in)));
    for (CellValue& cell : row) {
        const char tag = in.front();
        in.remove_prefix(1);
        switch (tag) {
        case 1:
            cell = takePacked<std::int64_t>(in);
            break;
        case 2:
            cell = takePacked<double>(in);
            break;
        case 3:
            cell = takeText(in);
            break;
        case 4:
            cell = Blob{takeText(in)};
            break;
        default:
            // Tag 0 is the empty cell, for which bytesOf writes no bytes after the tag. The
            // assignment is needed because row still holds the previous row's cells.
            cell = std::monostate{};
        }
    }
}

} // namespace

void KeptRows::add(const Record& row)
{
    const std::string bytes = bytesOf(row);
    std::string length;
    putPacked(length, static_cast<std::uint64_t>(bytes.size()));
    log_.append(length);
    log_.append(bytes);
    ++count_;
}

void KeptRows::forEach(const std::function<void(const Record&)>& f) const
{
    Record row;
    for (std::uint64_t at = 0; at < log_.size();) {
        std::string_view length = log_.read(at, sizeof(std::uint64_t));
        const auto size = static_cast<std::size_t>(takePacked<std::uint64_t>(length));
        at += sizeof(std::uint64_t);
        // The view lasts until the next read: the row is decoded first.
        readRow(log_.read(at, size), row);
        at += size;
        f(row);
    }
}

} // namespace engine::files
