#include "engine/files/paradox/paradoxheader.h"
#include "engine/files/text/tablefileerror.h"

#include "engine/error.h"

#include <cstring>

namespace engine::files::paradox {

namespace {

// Offsets into the common header of every Paradox file.
constexpr std::size_t recordSizeAt = 0x00;
constexpr std::size_t headerSizeAt = 0x02;
constexpr std::size_t fileTypeAt = 0x04;
constexpr std::size_t blockKilobytesAt = 0x05;
constexpr std::size_t recordCountAt = 0x06;
constexpr std::size_t fileBlocksAt = 0x0C;
constexpr std::size_t firstBlockAt = 0x0E;
constexpr std::size_t fieldCountAt = 0x21;
constexpr std::size_t encryptionAt = 0x25;
constexpr std::size_t versionAt = 0x39;
// Tables of version 4.0 and later have a second header part after it.
constexpr std::size_t dataHeaderAt = 0x58;
constexpr std::size_t dataEncryptionAt = 0x5C;
constexpr std::size_t codePageAt = 0x6A;
constexpr std::size_t dataHeaderEnd = 0x78;
// The first encryption word says this when the real one is in the second part.
constexpr std::uint32_t encryptionElsewhere = 0xFF00FF00;

constexpr int indexedTable = 0;
constexpr int plainTable = 2;
// Field names longer than this are cut off by pxlib, which then reads the
// rest of the name as the next one.
constexpr std::size_t longestFieldName = 299;

unsigned byteAt(std::string_view b, std::size_t at)
{
    return static_cast<unsigned char>(b[at]);
}

unsigned u16At(std::string_view b, std::size_t at)
{
    return byteAt(b, at) | byteAt(b, at + 1) << 8;
}

std::uint32_t u32At(std::string_view b, std::size_t at)
{
    return u16At(b, at) | static_cast<std::uint32_t>(u16At(b, at + 2)) << 16;
}

int versionOf(unsigned id)
{
    if (id == 3)
        return 30;
    if (id == 4)
        return 35;
    if (id >= 5 && id <= 9)
        return 40;
    if (id == 10 || id == 11)
        return 50;
    if (id == 12)
        return 70;
    return 0;
}

bool knownType(unsigned code)
{
    switch (static_cast<ParadoxType>(code)) {
    case ParadoxType::Alpha: case ParadoxType::Date: case ParadoxType::Short:
    case ParadoxType::Long: case ParadoxType::Currency: case ParadoxType::Number:
    case ParadoxType::Logical: case ParadoxType::Memo: case ParadoxType::Blob:
    case ParadoxType::FormattedMemo: case ParadoxType::Ole: case ParadoxType::Graphic:
    case ParadoxType::Time: case ParadoxType::Timestamp: case ParadoxType::AutoInc:
    case ParadoxType::Bcd: case ParadoxType::Bytes:
        return true;
    }
    return false;
}

// Whether a field of this type may take size bytes of a record.
bool sizeFits(ParadoxType type, int size)
{
    switch (type) {
    case ParadoxType::Alpha:
    case ParadoxType::Bytes:
        return size >= 1 && size <= 255;
    case ParadoxType::Short:
        return size == 2;
    case ParadoxType::Date: case ParadoxType::Long: case ParadoxType::Time:
    case ParadoxType::AutoInc:
        return size == 4;
    case ParadoxType::Currency: case ParadoxType::Number: case ParadoxType::Timestamp:
        return size == 8;
    case ParadoxType::Logical:
        return size == 1;
    case ParadoxType::Memo: case ParadoxType::Blob: case ParadoxType::FormattedMemo:
    case ParadoxType::Ole: case ParadoxType::Graphic:
        return size >= 10 && size <= 250; // a leader of up to 240 bytes and a 10-byte reference
    case ParadoxType::Bcd:
        return size == 17;
    }
    return false;
}

[[noreturn]] void damaged(const std::string& fileName, const std::string& what)
{
    throw Error(cannotReadTable(fileName) + what);
}

} // namespace

bool looksLikeParadoxHeader(std::string_view b, std::uint64_t fileSize)
{
    if (b.size() < paradoxProbeSize)
        return false;
    const unsigned type = byteAt(b, fileTypeAt);
    const unsigned kilobytes = byteAt(b, blockKilobytesAt);
    const unsigned headerSize = u16At(b, headerSizeAt);
    return u16At(b, recordSizeAt) > 0 && headerSize >= paradoxProbeSize && headerSize <= fileSize
        && (type == indexedTable || type == plainTable) && kilobytes >= 1 && kilobytes <= 32
        && versionOf(byteAt(b, versionAt)) != 0;
}

ParadoxHeader parseParadoxHeader(std::string_view b, std::uint64_t fileSize,
                                 const std::string& fileName)
{
    if (b.size() < paradoxProbeSize)
        damaged(fileName, "the file has " + std::to_string(fileSize)
                              + " bytes, too few for a Paradox header");
    ParadoxHeader h;
    h.recordSize = static_cast<int>(u16At(b, recordSizeAt));
    h.headerSize = static_cast<int>(u16At(b, headerSizeAt));
    h.blockSize = static_cast<int>(byteAt(b, blockKilobytesAt)) * 1024;
    h.version = versionOf(byteAt(b, versionAt));
    h.recordCount = u32At(b, recordCountAt);
    h.fileBlocks = static_cast<int>(u16At(b, fileBlocksAt));
    h.firstBlock = static_cast<int>(u16At(b, firstBlockAt));
    const unsigned type = byteAt(b, fileTypeAt);
    if (type != indexedTable && type != plainTable)
        damaged(fileName, "its header gives file type " + std::to_string(type) + ", not a table's");
    if (h.version == 0)
        damaged(fileName, "its header gives the unknown version "
                              + std::to_string(byteAt(b, versionAt)));
    if (h.recordSize == 0)
        damaged(fileName, "its header gives a record size of 0");
    if (h.blockSize == 0 || h.blockSize > 32 * 1024)
        damaged(fileName, "its header gives blocks of " + std::to_string(h.blockSize / 1024)
                              + " KiB");
    if (static_cast<std::size_t>(h.headerSize) < paradoxProbeSize)
        damaged(fileName, "its header gives a header size of " + std::to_string(h.headerSize));
    if (b.size() < static_cast<std::size_t>(h.headerSize))
        damaged(fileName, "the file has " + std::to_string(fileSize)
                              + " bytes, shorter than its header of "
                              + std::to_string(h.headerSize));
    b = b.substr(0, static_cast<std::size_t>(h.headerSize));

    const bool dataHeader = h.version >= 40;
    if (dataHeader && b.size() < dataHeaderEnd)
        damaged(fileName, "its header is too short for its version");
    const std::uint32_t encryption = u32At(b, encryptionAt);
    if (encryption == encryptionElsewhere)
        h.encrypted = dataHeader && u32At(b, dataEncryptionAt) != 0;
    else
        h.encrypted = encryption != 0;
    if (dataHeader)
        h.codePage = static_cast<int>(u16At(b, codePageAt));

    const int fieldCount = static_cast<std::int16_t>(u16At(b, fieldCountAt));
    if (fieldCount < 1)
        damaged(fileName, "its header declares " + std::to_string(fieldCount) + " fields");
    std::size_t at = dataHeader ? dataHeaderEnd : dataHeaderAt;
    const std::size_t n = static_cast<std::size_t>(fieldCount);
    const std::size_t tableNameSize = h.version == 70 ? 261 : 79;
    // Field types and sizes, a pointer to the table name, one pointer per
    // field name, the table name, then the field names.
    if (at + n * 2 + 4 + n * 4 + tableNameSize > b.size())
        damaged(fileName, "its " + std::to_string(fieldCount) + " fields do not fit in its header");
    int recordSize = 0;
    for (std::size_t i = 0; i < n; ++i, at += 2) {
        const unsigned code = byteAt(b, at);
        const int size = static_cast<int>(byteAt(b, at + 1));
        if (!knownType(code))
            damaged(fileName, "field " + std::to_string(i + 1) + " has the unknown type "
                                  + std::to_string(code));
        ParadoxField f{static_cast<ParadoxType>(code), size, 0, {}};
        if (f.type == ParadoxType::Bcd) {
            f.size = 17;
            f.decimals = size;
            if (size > 32)
                damaged(fileName, "field " + std::to_string(i + 1) + " is a BCD field of "
                                      + std::to_string(size) + " decimals");
        }
        if (!sizeFits(f.type, f.size))
            damaged(fileName, "field " + std::to_string(i + 1) + " has the impossible size "
                                  + std::to_string(f.size));
        recordSize += f.size;
        h.fields.push_back(std::move(f));
    }
    at += 4 + n * 4;
    if (std::memchr(b.data() + at, '\0', tableNameSize) == nullptr)
        damaged(fileName, "the table name in its header has no end");
    at += tableNameSize;
    for (ParadoxField& f : h.fields) {
        const std::size_t end = b.find('\0', at);
        if (end == std::string_view::npos)
            damaged(fileName, "the field names run past the end of its header");
        if (end - at > longestFieldName)
            damaged(fileName, "a field name in its header is " + std::to_string(end - at)
                                  + " bytes long");
        f.name.assign(b.substr(at, end - at));
        at = end + 1;
    }
    if (recordSize != h.recordSize)
        damaged(fileName, "its record size is " + std::to_string(h.recordSize)
                              + " bytes, its fields take " + std::to_string(recordSize));
    if (h.recordSize + 6 > h.blockSize)
        damaged(fileName, "its records of " + std::to_string(h.recordSize)
                              + " bytes do not fit in its blocks of "
                              + std::to_string(h.blockSize));
    const std::uint64_t blocksEnd = static_cast<std::uint64_t>(h.headerSize)
        + static_cast<std::uint64_t>(h.fileBlocks) * static_cast<std::uint64_t>(h.blockSize);
    if (blocksEnd > fileSize)
        damaged(fileName, "the file has " + std::to_string(fileSize) + " bytes, its header says "
                              + std::to_string(blocksEnd));
    if (h.firstBlock > h.fileBlocks)
        damaged(fileName, "its first block is " + std::to_string(h.firstBlock) + " of "
                              + std::to_string(h.fileBlocks));
    return h;
}

SqlType sqlTypeOf(ParadoxType type)
{
    switch (type) {
    case ParadoxType::Short: case ParadoxType::Long: case ParadoxType::AutoInc:
    case ParadoxType::Logical:
        return SqlType::Integer;
    case ParadoxType::Number: case ParadoxType::Currency:
        return SqlType::Real;
    case ParadoxType::Blob: case ParadoxType::Graphic: case ParadoxType::Ole:
    case ParadoxType::Bytes:
        return SqlType::Blob;
    default:
        return SqlType::Text;
    }
}

} // namespace engine::files::paradox
