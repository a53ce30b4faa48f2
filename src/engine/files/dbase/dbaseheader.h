#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine::files::dbase {

// How the bytes of one field are read.
enum class FieldKind : std::uint8_t {
    Text,       // C: code page text, blank padded
    Bytes,      // C with the binary flag: raw bytes
    Number,     // N, F: ASCII digits, blank padded
    Integer,    // I: 32-bit little-endian
    Double,     // B in Visual FoxPro: IEEE double, little-endian
    Currency,   // Y: 64-bit little-endian, ten-thousandths
    Date,       // D: YYYYMMDD
    DateTime,   // T: Julian day and milliseconds, 32 bits each
    Logical,    // L: T/F/Y/N, ? or blank for unknown
    Memo,       // M: text in the memo file
    BinaryMemo, // B (dBase), G, P, M with the binary flag: bytes in the memo file
    VarText,    // V: Visual FoxPro varchar
    VarBytes,   // Q: Visual FoxPro varbinary
    NullFlags,  // _NullFlags: Visual FoxPro's hidden bit field
};

struct DbaseField {
    std::string name; // in the table's code page until converted to UTF-8
    char type = 0;
    FieldKind kind = FieldKind::Text;
    std::uint32_t offset = 0; // within the record, past the deletion flag byte
    std::uint32_t length = 0;
    std::uint8_t decimals = 0;
    std::uint8_t flags = 0;
    bool autoIncrement = false; // Visual FoxPro I field that numbers new records
    std::uint32_t nextValue = 0;  // of an autoincrement field
    std::uint8_t step = 1;
    int nullBit = -1;      // bit in _NullFlags that marks NULL, or -1
    int varLengthBit = -1; // bit in _NullFlags that marks a short V/Q value, or -1

    bool isColumn() const { return kind != FieldKind::NullFlags && (flags & 0x01) == 0; }
    bool inMemo() const { return kind == FieldKind::Memo || kind == FieldKind::BinaryMemo; }
};

// The parts of a table's header that reading and writing need.
struct DbaseHeader {
    std::uint8_t version = 0;
    std::uint32_t recordCount = 0;
    std::uint16_t headerLength = 0;
    std::uint16_t recordLength = 0;
    std::uint8_t tableFlags = 0;
    std::uint8_t languageDriver = 0;
    std::vector<DbaseField> fields; // every field, the hidden ones too
    int nullFlagsField = -1;        // index into fields, or -1

    bool visualFoxPro() const { return version == 0x30 || version == 0x31 || version == 0x32; }
    bool foxPro() const { return visualFoxPro() || version == 0xF5 || version == 0xFB; }
    bool hasProductionIndex() const { return (tableFlags & 0x01) != 0; }
    bool hasMemoFields() const;
};

// Bytes of the fixed part that precedes the field descriptors.
constexpr std::size_t dbasePrefixLength = 32;

// Parses a header. bytes holds the start of the file (at least the header
// length it declares, when the file has that much); fileSize is the whole
// file's size. Throws Error naming fileName when the header is damaged or
// not a dBase table's.
DbaseHeader parseDbaseHeader(std::string_view bytes, std::uint64_t fileSize,
                             const std::string& fileName);

} // namespace engine::files::dbase
