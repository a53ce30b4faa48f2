#include "engine/files/paradox/memofile.h"

#include "engine/error.h"

namespace engine::files::paradox {

namespace {

// The memo file is made of 4 KiB blocks; a reference names a block and, in
// its lowest byte, a slot of that block.
constexpr std::uint64_t blockSize = 4096;
constexpr unsigned singleBlob = 2;       // a block (or run of blocks) holding one blob
constexpr unsigned suballocated = 3;     // a block holding up to 64 small blobs
constexpr unsigned wholeBlockIndex = 0xFF;
// A single blob's head: type, block count, blob size, modification number.
constexpr std::size_t singleHeadSize = 9;
// A suballocated block's head, then its 64 slots of 5 bytes each: offset and
// length in 16-byte units, modification number, bytes used of the last unit.
constexpr std::size_t slotsAt = 12;
constexpr std::size_t slotSize = 5;
constexpr unsigned slotCount = 64;

std::uint32_t u32(const unsigned char* b)
{
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

} // namespace

MemoFile::MemoFile(std::filesystem::path path) : path_(std::move(path)) {}

std::string MemoFile::name() const
{
    return "'" + path_.filename().string() + "'";
}

std::string MemoFile::read(std::uint32_t reference, std::uint32_t size, std::string& out)
{
    if (path_.empty())
        return "the table has no memo file (.mb) for it";
    if (!file_) {
        try {
            file_ = std::make_unique<posix::FileReader>(
                posix::FileReader::open(path_, posix::FileReader::Kind::RegularOnly));
        } catch (const Error& e) {
            return e.what();
        }
    }
    const std::uint64_t offset = reference & 0xFFFFFF00u;
    const unsigned index = reference & 0xFFu;
    if (offset == 0)
        return "it refers to the header block of " + name();
    if (offset % blockSize != 0)
        return "it refers to offset " + std::to_string(offset) + " of " + name()
            + ", inside a block";
    unsigned char type = 0;
    if (!file_->readFully(offset, &type, 1))
        return name() + " has no block at offset " + std::to_string(offset);
    if (type == singleBlob) {
        if (index != wholeBlockIndex)
            return "it refers to slot " + std::to_string(index) + " of a single-blob block of "
                + name();
        return readSingle(offset, size, out);
    }
    if (type == suballocated)
        return readSuballocated(offset, index, size, out);
    return "the block at offset " + std::to_string(offset) + " of " + name()
        + " holds no blob (type " + std::to_string(type) + ")";
}

std::string MemoFile::readSingle(std::uint64_t offset, std::uint32_t size, std::string& out)
{
    unsigned char head[singleHeadSize];
    if (!file_->readFully(offset, head, sizeof head))
        return name() + " ends inside the blob at offset " + std::to_string(offset);
    const std::uint64_t blocks = head[1] | head[2] << 8;
    if (u32(head + 3) != size)
        return "its size is " + std::to_string(size) + ", the blob at offset "
            + std::to_string(offset) + " of " + name() + " has " + std::to_string(u32(head + 3));
    if (singleHeadSize + size > blocks * blockSize)
        return "the blob at offset " + std::to_string(offset) + " of " + name()
            + " is larger than its blocks";
    if (offset + singleHeadSize + size > file_->size())
        return name() + " ends inside the blob at offset " + std::to_string(offset);
    const std::size_t start = out.size();
    out.resize(start + size);
    if (!file_->readFully(offset + singleHeadSize, out.data() + start, size))
        return name() + " cannot be read at offset " + std::to_string(offset);
    return {};
}

std::string MemoFile::readSuballocated(std::uint64_t offset, unsigned index, std::uint32_t size,
                                       std::string& out)
{
    if (index >= slotCount)
        return "it refers to slot " + std::to_string(index) + " of a block of " + name();
    unsigned char slot[slotSize];
    if (!file_->readFully(offset + slotsAt + index * slotSize, slot, sizeof slot))
        return name() + " ends inside the block at offset " + std::to_string(offset);
    const std::uint64_t start = static_cast<std::uint64_t>(slot[0]) * 16;
    const unsigned units = slot[1];
    const std::uint64_t stored = units == 0 ? 0 : (units - 1) * 16ull + slot[4];
    if (units == 0 || stored != size)
        return "its size is " + std::to_string(size) + ", slot " + std::to_string(index)
            + " of the block at offset " + std::to_string(offset) + " of " + name() + " holds "
            + std::to_string(stored);
    if (start < slotsAt + slotCount * slotSize || start + size > blockSize
        || offset + start + size > file_->size())
        return "slot " + std::to_string(index) + " of the block at offset "
            + std::to_string(offset) + " of " + name() + " points outside the block";
    const std::size_t at = out.size();
    out.resize(at + size);
    if (!file_->readFully(offset + start, out.data() + at, size))
        return name() + " cannot be read at offset " + std::to_string(offset);
    return {};
}

} // namespace engine::files::paradox
