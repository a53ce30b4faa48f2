#include "engine/files/dbase/memofile.h"

#include "engine/error.h"
#include "engine/threading/interruptflag.h"

#include <algorithm>
#include <array>
#include <vector>

namespace engine::files::dbase {

namespace {

constexpr std::size_t memoHeaderLength = 512;
constexpr char memoEnd = 0x1A;
constexpr std::uint64_t maxDbase3Value = 1000000000;

std::uint32_t le32(const char* b)
{
    const auto* u = reinterpret_cast<const unsigned char*>(b);
    return u[0] | u[1] << 8 | u[2] << 16 | static_cast<std::uint32_t>(u[3]) << 24;
}

std::uint32_t be32(const char* b)
{
    const auto* u = reinterpret_cast<const unsigned char*>(b);
    return static_cast<std::uint32_t>(u[0]) << 24 | u[1] << 16 | u[2] << 8 | u[3];
}

std::string le32Bytes(std::uint32_t v)
{
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

std::string be32Bytes(std::uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

} // namespace

MemoFile::MemoFile(const std::filesystem::path& path, MemoFormat format)
    : file_(posix::FileReader::open(path, posix::FileReader::Kind::RegularOnly)),
      fileName_(path.filename().string()), format_(format)
{
    size_ = file_.size();
    std::array<char, memoHeaderLength> header{};
    const std::size_t got = file_.readAt(0, header.data(), header.size());
    const auto damaged = [&](const std::string& what) {
        return Error("cannot read memo file '" + fileName() + "': " + what);
    };
    if (got < 8)
        throw damaged("the file is too short for a memo header (" + std::to_string(got) + " bytes)");
    switch (format_) {
    case MemoFormat::Dbase3:
        break;
    case MemoFormat::Dbase4: {
        const auto* u = reinterpret_cast<const unsigned char*>(header.data());
        const std::uint32_t size = got >= 22 ? (u[20] | u[21] << 8) : 0;
        blockSize_ = size != 0 ? size : 512;
        break;
    }
    case MemoFormat::FoxPro: {
        const auto* u = reinterpret_cast<const unsigned char*>(header.data());
        blockSize_ = static_cast<std::uint32_t>(u[6] << 8 | u[7]);
        if (blockSize_ == 0)
            throw damaged("the header gives a block size of 0");
        break;
    }
    }
}

void MemoFile::fail(std::uint64_t block, const std::string& what) const
{
    throw Error("cannot read memo file '" + fileName() + "': block " + std::to_string(block) + " " +
                what);
}

void MemoFile::tooLong(std::uint64_t block) const
{
    fail(block, "has no end mark within " + std::to_string(maxDbase3Value)
                    + " bytes, the most a memo value can hold");
}

void MemoFile::read(std::uint64_t block, std::string& out) const
{
    const std::uint64_t offset = block * blockSize_;
    if (block == 0 || (format_ == MemoFormat::FoxPro && offset < memoHeaderLength))
        fail(block, "is within the file's header");
    if (offset >= size_)
        fail(block, "is past the end of the file (" + std::to_string(size_) + " bytes)");
    if (format_ == MemoFormat::Dbase3) {
        readDbase3(block, offset, out);
        return;
    }
    char head[8];
    if (file_.readAt(offset, head, sizeof head) != sizeof head)
        fail(block, "runs past the end of the file");
    std::uint64_t length = 0;
    if (format_ == MemoFormat::Dbase4) {
        if (static_cast<unsigned char>(head[0]) != 0xFF || static_cast<unsigned char>(head[1]) != 0xFF)
            fail(block, "does not start a memo value");
        length = le32(head + 4);
        if (length < sizeof head)
            fail(block, "gives a length of " + std::to_string(length));
        length -= sizeof head;
    } else {
        length = be32(head + 4);
    }
    if (offset + sizeof head + length > size_)
        fail(block, "holds " + std::to_string(length) + " bytes, past the end of the file (" +
                        std::to_string(size_) + " bytes)");
    out.resize(length);
    if (length != 0 && file_.readAt(offset + sizeof head, out.data(), length) != length)
        fail(block, "runs past the end of the file");
}

// A dBase III value runs to its 0x1A end mark, or to the end of the file.
// The format itself sets no limit on a value: P. L. Olympia, "dBASE III
// Memo Fields" (Data Based Advisor 4:2, February 1986) finds the ~4000
// characters of dBASE's own editor to be the editor's limit, not the
// file's, and Harbour's notes on its limits bound only the memo file
// (2^32 blocks of 512 bytes). So a value is bounded by what one value can be
// in the engine: SQLite's default longest text, 1,000,000,000 bytes. The end
// mark is looked for first, so that memory is taken for the value only.
void MemoFile::readDbase3(std::uint64_t block, std::uint64_t offset, std::string& out) const
{
    std::vector<char> chunk(1 << 20);
    std::uint64_t length = 0;
    for (std::uint64_t at = offset; at < size_;) {
        if (length > maxDbase3Value)
            tooLong(block);
        throwIfInterrupted();
        const std::size_t got = file_.readAt(at, chunk.data(), chunk.size());
        if (got == 0)
            break;
        const char* end = std::find(chunk.data(), chunk.data() + got, memoEnd);
        length += static_cast<std::uint64_t>(end - chunk.data());
        if (end != chunk.data() + got)
            break;
        at += got;
    }
    if (length > maxDbase3Value)
        tooLong(block);
    out.resize(static_cast<std::size_t>(length));
    if (length != 0 && file_.readAt(offset, out.data(), out.size()) != length)
        fail(block, "runs past the end of the file");
}

std::uint64_t MemoFile::sizeOf(std::uint64_t block) const
{
    std::string value;
    if (format_ == MemoFormat::Dbase3) {
        read(block, value);
        return value.size();
    }
    char head[8];
    const std::uint64_t offset = block * blockSize_;
    if (block == 0 || offset >= size_ || file_.readAt(offset, head, sizeof head) != sizeof head)
        fail(block, "is not a value of the file");
    if (format_ == MemoFormat::FoxPro)
        return be32(head + 4);
    const std::uint64_t length = le32(head + 4);
    return length < sizeof head ? 0 : length - sizeof head;
}

bool MemoFile::binary(std::uint64_t block) const
{
    char head[4];
    return format_ == MemoFormat::FoxPro && file_.readAt(block * blockSize_, head, 4) == 4
        && be32(head) == 0;
}

std::uint64_t MemoFile::blocksOf(std::uint64_t size) const
{
    const std::uint64_t bytes = size + (format_ == MemoFormat::Dbase3 ? 2 : 8);
    return (bytes + blockSize_ - 1) / blockSize_;
}

MemoWriter::MemoWriter(const MemoFile& old, posix::FileWriter& target, Start start)
    : format_(old.format()), blockSize_(old.blockSize()), out_(target)
{
    const posix::FileReader& in = old.file();
    const std::uint64_t size =
        start == Start::Copy ? in.size() : std::min<std::uint64_t>(in.size(), memoHeaderLength);
    if (out_.copyFrom(in.descriptor(), 0, size) != size)
        throw Error("cannot read memo file '" + old.fileName() + "': it shrank while being copied");
    // New values go in whole blocks after the file's end, whatever the
    // header's next free block says: nothing lies beyond the end, and what
    // lies before it may be a value still referred to.
    if (out_.written() < memoHeaderLength)
        out_.append(std::string(memoHeaderLength - out_.written(), '\0'));
    pad();
}

void MemoWriter::pad()
{
    const std::uint64_t rest = out_.written() % blockSize_;
    if (rest != 0)
        out_.append(std::string(blockSize_ - rest, '\0'));
}

std::uint64_t MemoWriter::append(std::string_view bytes, bool binary)
{
    const std::uint64_t block = out_.written() / blockSize_;
    if (block > 0xFFFFFFFFu)
        throw Error("cannot write memo file: it would outgrow 2^32 blocks");
    switch (format_) {
    case MemoFormat::Dbase3:
        out_.append(bytes);
        out_.append(std::string_view("\x1A\x1A", 2));
        break;
    case MemoFormat::Dbase4:
        out_.append(std::string_view("\xFF\xFF\x08\x00", 4));
        out_.append(le32Bytes(static_cast<std::uint32_t>(bytes.size() + 8)));
        out_.append(bytes);
        break;
    case MemoFormat::FoxPro:
        out_.append(be32Bytes(binary ? 0 : 1));
        out_.append(be32Bytes(static_cast<std::uint32_t>(bytes.size())));
        out_.append(bytes);
        break;
    }
    pad();
    return block;
}

void MemoWriter::finish()
{
    const std::uint64_t next = out_.written() / blockSize_;
    const auto next32 = static_cast<std::uint32_t>(next);
    out_.writeAt(0, format_ == MemoFormat::FoxPro ? be32Bytes(next32) : le32Bytes(next32));
}

} // namespace engine::files::dbase
