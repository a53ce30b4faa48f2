#include "engine/files/dbase/dbaseheader.h"
#include "engine/files/text/tablefileerror.h"

#include "engine/error.h"

#include <cstdio>

namespace engine::files::dbase {

namespace {

constexpr std::size_t descriptorLength = 32;
constexpr char descriptorsEnd = 0x0D;

std::uint16_t le16(std::string_view b, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

std::uint32_t le32(std::string_view b, std::size_t at)
{
    return static_cast<std::uint32_t>(le16(b, at)) | static_cast<std::uint32_t>(le16(b, at + 2)) << 16;
}

std::string hexByte(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFF);
    return text;
}

// The versions whose header and field descriptors have the layout read here.
bool isCharacter(const DbaseField& f)
{
    return f.kind == FieldKind::Text || f.kind == FieldKind::Bytes;
}

bool knownVersion(std::uint8_t v)
{
    switch (v) {
    case 0x03: case 0x05: case 0x30: case 0x31: case 0x32: case 0x43: case 0x63:
    case 0x7B: case 0x83: case 0x8B: case 0x8E: case 0xCB: case 0xF5: case 0xFB:
        return true;
    default:
        return false;
    }
}

class HeaderParser {
public:
    HeaderParser(std::string_view bytes, std::uint64_t fileSize, const std::string& fileName)
        : bytes_(bytes), fileSize_(fileSize), fileName_(fileName)
    {
    }

    DbaseHeader parse()
    {
        readPrefix();
        readDescriptors();
        placeFields();
        checkRecords();
        return std::move(header_);
    }

private:
    [[noreturn]] void fail(const std::string& what) const
    {
        throw Error(cannotReadTable(fileName_) + what);
    }

    void readPrefix()
    {
        if (bytes_.size() < dbasePrefixLength || fileSize_ < dbasePrefixLength)
            fail("the file is too short for a dBase header (" + std::to_string(fileSize_) + " bytes)");
        header_.version = static_cast<std::uint8_t>(bytes_[0]);
        if (header_.version == 0x04 || header_.version == 0x8C)
            fail("it is a dBase 7 table, which is not supported");
        if (!knownVersion(header_.version))
            fail("it is not a dBase table (version byte " + hexByte(header_.version) + ")");
        header_.recordCount = le32(bytes_, 4);
        header_.headerLength = le16(bytes_, 8);
        header_.recordLength = le16(bytes_, 10);
        header_.tableFlags = static_cast<std::uint8_t>(bytes_[28]);
        header_.languageDriver = static_cast<std::uint8_t>(bytes_[29]);
        if (bytes_[15] != 0)
            fail("the table is encrypted");
        if (header_.headerLength < dbasePrefixLength + 1)
            fail("the header length " + std::to_string(header_.headerLength) + " is too short");
        if (header_.headerLength > fileSize_ || header_.headerLength > bytes_.size())
            fail("the header length " + std::to_string(header_.headerLength) +
                 " runs past the end of the file (" + std::to_string(fileSize_) + " bytes)");
        if (header_.recordLength < 2)
            fail("the record length " + std::to_string(header_.recordLength) + " is too short");
    }

    void readDescriptors()
    {
        std::size_t at = dbasePrefixLength;
        while (true) {
            if (at < header_.headerLength && bytes_[at] == descriptorsEnd)
                break;
            if (at + descriptorLength > header_.headerLength)
                fail("the field descriptors run past the header of " +
                     std::to_string(header_.headerLength) + " bytes");
            header_.fields.push_back(readDescriptor(bytes_.substr(at, descriptorLength)));
            at += descriptorLength;
        }
        if (header_.fields.empty())
            fail("the table has no fields");
    }

    DbaseField readDescriptor(std::string_view d)
    {
        DbaseField f;
        std::string_view name = d.substr(0, 11);
        name = name.substr(0, std::min(name.find('\0'), name.size()));
        while (!name.empty() && name.back() == ' ')
            name.remove_suffix(1);
        f.name = std::string(name);
        f.type = d[11];
        f.length = static_cast<unsigned char>(d[16]);
        f.decimals = static_cast<std::uint8_t>(d[17]);
        f.flags = header_.visualFoxPro() ? static_cast<std::uint8_t>(d[18]) : 0;
        if (f.name.empty())
            f.name = "column" + std::to_string(header_.fields.size() + 1);
        classify(f);
        if (f.autoIncrement) {
            f.nextValue = le32(d, 19);
            f.step = static_cast<std::uint8_t>(d[23]) ? static_cast<std::uint8_t>(d[23]) : 1;
        }
        return f;
    }

    // A type byte as a message shows it: 'X' (0x58), or its code alone when
    // it is no printable character (a NUL must not end up in a message).
    static std::string typeText(char type)
    {
        if (type > ' ' && type < 0x7F)
            return "'" + std::string(1, type) + "' (" + hexByte(type) + ")";
        return hexByte(type);
    }

    [[noreturn]] void failField(const DbaseField& f, const std::string& what) const
    {
        fail("field '" + f.name + "' " + what);
    }

    void requireLength(const DbaseField& f, std::uint32_t length) const
    {
        if (f.length != length)
            failField(f, "of type " + std::string(1, f.type) + " has length " +
                             std::to_string(f.length) + ", not " + std::to_string(length));
    }

    void classify(DbaseField& f)
    {
        const bool vfp = header_.visualFoxPro();
        const bool binary = (f.flags & 0x04) != 0;
        switch (f.type) {
        case 'C':
            f.kind = binary ? FieldKind::Bytes : FieldKind::Text;
            break;
        case 'N':
        case 'F':
            f.kind = FieldKind::Number;
            if (f.length == 0 || f.length > 32)
                failField(f, "of type " + std::string(1, f.type) + " has length " +
                                 std::to_string(f.length) + " (at most 32)");
            if (f.decimals >= f.length)
                failField(f, "has " + std::to_string(f.decimals) + " decimals in a width of " +
                                 std::to_string(f.length));
            break;
        case 'I':
            f.kind = FieldKind::Integer;
            requireLength(f, 4);
            f.autoIncrement = (f.flags & 0x0C) == 0x0C;
            break;
        case 'Y':
            f.kind = FieldKind::Currency;
            requireLength(f, 8);
            break;
        case 'D':
            f.kind = FieldKind::Date;
            requireLength(f, 8);
            break;
        case 'T':
            f.kind = FieldKind::DateTime;
            requireLength(f, 8);
            break;
        case 'L':
            f.kind = FieldKind::Logical;
            requireLength(f, 1);
            break;
        case 'B':
            if (vfp) {
                f.kind = FieldKind::Double;
                requireLength(f, 8);
            } else {
                setMemo(f, FieldKind::BinaryMemo);
            }
            break;
        case 'M':
            setMemo(f, binary ? FieldKind::BinaryMemo : FieldKind::Memo);
            break;
        case 'G':
        case 'P':
            setMemo(f, FieldKind::BinaryMemo);
            break;
        case 'V':
        case 'Q':
            if (!vfp)
                failField(f, "has type " + std::string(1, f.type) +
                                 ", which only Visual FoxPro tables have");
            f.kind = f.type == 'Q' || binary ? FieldKind::VarBytes : FieldKind::VarText;
            if (f.length == 0)
                failField(f, "has length 0");
            break;
        case '0':
            f.kind = FieldKind::NullFlags;
            if (f.length == 0)
                failField(f, "has length 0");
            break;
        default:
            failField(f, "has type " + typeText(f.type) + ", which is not supported");
        }
    }

    void setMemo(DbaseField& f, FieldKind kind) const
    {
        f.kind = kind;
        if (f.length != 10 && f.length != 4)
            failField(f, "of type " + std::string(1, f.type) + " has length " +
                             std::to_string(f.length) + ", not 10 or 4");
    }

    // Character fields longer than 255 bytes keep the high byte of their
    // length in the decimals byte (Clipper, Harbour). That reading is taken
    // when it, and not the plain one, adds up to the record length.
    void widenLongTexts()
    {
        const auto recordBytes = [&](bool wide) {
            std::uint64_t total = 1;
            for (const DbaseField& f : header_.fields)
                total += f.length + (wide && isCharacter(f) ? f.decimals * 256u : 0u);
            return total;
        };
        const bool wide = recordBytes(false) != header_.recordLength && recordBytes(true) == header_.recordLength;
        for (DbaseField& f : header_.fields) {
            if (!isCharacter(f))
                continue;
            if (wide)
                f.length += f.decimals * 256u;
            f.decimals = 0;
        }
    }

    // Offsets within the record, and the bits of _NullFlags. Without that
    // field (as some writers leave it) the nullable flags mean nothing.
    void placeFields()
    {
        widenLongTexts();
        std::uint32_t offset = 1; // past the deletion flag
        for (std::size_t i = 0; i < header_.fields.size(); ++i) {
            DbaseField& f = header_.fields[i];
            f.offset = offset;
            offset += f.length;
            if (f.kind == FieldKind::NullFlags) {
                if (header_.nullFlagsField >= 0)
                    fail("the table has two _NullFlags fields");
                header_.nullFlagsField = static_cast<int>(i);
            }
        }
        if (offset > header_.recordLength)
            fail("the fields take " + std::to_string(offset) + " bytes, more than the record length " +
                 std::to_string(header_.recordLength));
        int bit = 0;
        for (DbaseField& f : header_.fields) {
            if (f.kind == FieldKind::VarText || f.kind == FieldKind::VarBytes) {
                if (header_.nullFlagsField < 0)
                    failField(f, "has a variable length, but the table has no _NullFlags field");
                f.varLengthBit = bit++;
            }
            if ((f.flags & 0x02) && f.kind != FieldKind::NullFlags && header_.nullFlagsField >= 0)
                f.nullBit = bit++;
        }
        if (bit > 0 && header_.fields[header_.nullFlagsField].length * 8 < static_cast<std::uint32_t>(bit))
            fail("the _NullFlags field is too short for its " + std::to_string(bit) + " flags");
        bool anyColumn = false;
        for (const DbaseField& f : header_.fields)
            anyColumn = anyColumn || f.isColumn();
        if (!anyColumn)
            fail("the table has no visible fields");
    }

    void checkRecords() const
    {
        const std::uint64_t needed = header_.headerLength +
            static_cast<std::uint64_t>(header_.recordCount) * header_.recordLength;
        if (needed > fileSize_)
            fail("the header says " + std::to_string(header_.recordCount) + " records of " +
                 std::to_string(header_.recordLength) + " bytes, but the file holds only " +
                 std::to_string((fileSize_ - header_.headerLength) / header_.recordLength));
    }

    std::string_view bytes_;
    std::uint64_t fileSize_;
    const std::string& fileName_;
    DbaseHeader header_;
};

} // namespace

bool DbaseHeader::hasMemoFields() const
{
    for (const DbaseField& f : fields)
        if (f.inMemo())
            return true;
    return false;
}

DbaseHeader parseDbaseHeader(std::string_view bytes, std::uint64_t fileSize,
                             const std::string& fileName)
{
    return HeaderParser(bytes, fileSize, fileName).parse();
}

} // namespace engine::files::dbase
