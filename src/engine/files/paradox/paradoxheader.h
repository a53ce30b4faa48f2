#pragma once

#include "engine/files/vtab/sqltype.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine::files::paradox {

// The field types of a Paradox table, as its header codes them.
enum class ParadoxType : std::uint8_t {
    Alpha = 0x01,
    Date = 0x02,
    Short = 0x03,
    Long = 0x04,
    Currency = 0x05,
    Number = 0x06,
    Logical = 0x09,
    Memo = 0x0C,
    Blob = 0x0D,
    FormattedMemo = 0x0E,
    Ole = 0x0F,
    Graphic = 0x10,
    Time = 0x14,
    Timestamp = 0x15,
    AutoInc = 0x16,
    Bcd = 0x17,
    Bytes = 0x18,
};

// One field as the header describes it; name in the table's code page.
struct ParadoxField {
    ParadoxType type;
    int size;      // bytes in each record
    int decimals;  // BCD only: digits after the point
    std::string name;
};

// What a Paradox table's header says, checked for consistency with itself
// and with the size of its file.
struct ParadoxHeader {
    int recordSize = 0;
    int headerSize = 0;
    int blockSize = 0;          // bytes per data block
    int version = 0;            // 30, 35, 40, 50 or 70
    std::uint32_t recordCount = 0;
    int fileBlocks = 0;         // data blocks in the file
    int firstBlock = 0;         // first block of the chain, 0 when none
    int codePage = 0;           // DOS code page number, 0 when the header has none
    bool encrypted = false;
    std::vector<ParadoxField> fields;
};

// The least of a header's bytes that tells whether a file is a Paradox table.
inline constexpr std::size_t paradoxProbeSize = 0x58;

// Whether the first bytes of a file (at least paradoxProbeSize of them) are
// a Paradox table's header: record size, header size, a table's file type,
// a block size and a version from 3.0 to 7.0. fileSize is the whole file's.
bool looksLikeParadoxHeader(std::string_view bytes, std::uint64_t fileSize);

// Reads the header from the first bytes of the file (all headerSize bytes,
// or the whole file when shorter). Throws Error naming fileName when the
// header is damaged or does not fit the file.
ParadoxHeader parseParadoxHeader(std::string_view bytes, std::uint64_t fileSize,
                                 const std::string& fileName);

// The SQL type that a field's values have.
SqlType sqlTypeOf(ParadoxType type);

} // namespace engine::files::paradox
