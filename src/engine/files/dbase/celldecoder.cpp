#include "engine/files/dbase/celldecoder.h"
#include "engine/files/text/tablefileerror.h"

#include "engine/files/dbase/calendar.h"
#include "engine/files/dbase/memofile.h"
#include "engine/files/dbase/tabletext.h"

#include "engine/error.h"
#include "engine/threading/interruptflag.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace engine::files::dbase {

static_assert(std::endian::native == std::endian::little,
              "dBase's binary fields are read as little-endian memory");

namespace {

constexpr std::int64_t millisecondsPerDay = 86'400'000;

bool isPad(char c)
{
    return c == ' ' || c == '\0';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

template <typename T>
T loadLittle(const char* at)
{
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// Fields are trimmed eight bytes at a time: a mask holds 0x80 in each byte
// of a word that is a blank or a NUL, 0 in the others.
constexpr std::uint64_t highBits = 0x8080808080808080;
constexpr std::uint64_t lowBits = 0x7F7F7F7F7F7F7F7F;
constexpr std::uint64_t blanks = 0x2020202020202020;

inline std::uint64_t nonPadBytes(const char* at)
{
    const std::uint64_t x = (loadLittle<std::uint64_t>(at) | blanks) ^ blanks; // 0 where pad
    return (((x & lowBits) + lowBits) | x) & highBits;
}

inline std::string_view withoutTrailingPad(std::string_view s)
{
    const char* begin = s.data();
    const char* end = begin + s.size();
    for (; end - begin >= 8; end -= 8) {
        if (const std::uint64_t kept = nonPadBytes(end - 8))
            return {begin, static_cast<std::size_t>(end - begin) - std::countl_zero(kept) / 8};
    }
    while (end > begin && isPad(end[-1]))
        --end;
    return {begin, static_cast<std::size_t>(end - begin)};
}

std::string_view trimmed(std::string_view s)
{
    const char* begin = s.data();
    const char* end = begin + s.size();
    for (; end - begin >= 8; begin += 8) {
        if (const std::uint64_t kept = nonPadBytes(begin)) {
            begin += std::countr_zero(kept) / 8;
            break;
        }
    }
    while (begin < end && isPad(*begin))
        ++begin;
    return withoutTrailingPad({begin, static_cast<std::size_t>(end - begin)});
}

// Whether the eight bytes at are all ASCII digits: each byte's high nibble
// is 3, and stays 3 with 6 added.
bool eightDigits(std::uint64_t word)
{
    constexpr std::uint64_t highNibbles = 0xF0F0F0F0F0F0F0F0;
    return ((word & highNibbles) | ((word + 0x0606060606060606) & highNibbles) >> 4) ==
           0x3333333333333333;
}

// Parses a field of pads, [sign] digits [. digits], pads, in one pass, when
// it can exactly: a mantissa of at most 15 digits over a power of ten is a
// correctly rounded quotient. False for any other field.
bool parsePlainNumber(std::string_view bytes, bool& integral, std::int64_t& integer, double& real)
{
    static constexpr double powers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8,
                                        1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* at = bytes.data();
    const char* const end = at + bytes.size();
    while (at < end && isPad(*at))
        ++at;
    const bool negative = at < end && *at == '-';
    if (at < end && (*at == '-' || *at == '+'))
        ++at;
    std::int64_t mantissa = 0;
    int digits = 0;
    int fraction = -1;
    for (; at < end; ++at) {
        const auto digit = static_cast<unsigned>(*at - '0');
        if (digit <= 9) {
            if (digits == 15)
                return false;
            mantissa = mantissa * 10 + digit;
            ++digits;
            fraction += fraction >= 0;
        } else if (*at == '.' && fraction < 0) {
            fraction = 0;
        } else {
            break;
        }
    }
    while (at < end && isPad(*at))
        ++at;
    if (at != end || digits == 0)
        return false;
    integral = fraction <= 0;
    integer = negative ? -mantissa : mantissa;
    real = fraction > 0 ? static_cast<double>(integer) / powers[fraction] : static_cast<double>(integer);
    return true;
}

// Parses an integer of more digits than parsePlainNumber takes, while it
// fits 64 bits.
bool parseLongInteger(std::string_view s, bool& integral, std::int64_t& integer, double& real)
{
    const char* begin = s.data() + (!s.empty() && s[0] == '+' ? 1 : 0);
    const auto r = std::from_chars(begin, s.data() + s.size(), integer);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        return false;
    integral = true;
    real = static_cast<double>(integer);
    return true;
}

// Bytes of a field quoted for a message, those outside printable ASCII as \xNN.
std::string shown(std::string_view bytes)
{
    std::string out = "'";
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F) {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", b);
            out += hex;
        }
    }
    return out + "'";
}

} // namespace

CellDecoder::CellDecoder(const DbaseHeader& header, const TableText& text, const MemoFile* memo,
                         std::string fileName)
    : header_(header), text_(text), memo_(memo), fileName_(std::move(fileName)),
      buffers_(header.fields.size())
{
}

void CellDecoder::fail(const DbaseField& f, std::uint64_t recordNumber, const std::string& what) const
{
    throw Error(cannotReadTable(fileName_) + "record " + std::to_string(recordNumber) +
                ", field '" + f.name + "': " + what);
}

void CellDecoder::failUndefined(const DbaseField& f, std::uint64_t recordNumber, const char* what,
                                std::string_view bytes) const
{
    std::string scratch;
    for (char c : bytes) {
        if (!text_.toUtf8(std::string_view(&c, 1), scratch)) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", static_cast<unsigned char>(c));
            fail(f, recordNumber, std::string(what) + " holds byte " + hex + ", which code page " +
                                      text_.name() + " does not define");
        }
    }
    fail(f, recordNumber, std::string(what) + " is not valid in code page " + text_.name());
}

bool CellDecoder::flagBit(const char* record, int bit) const
{
    const DbaseField& flags = header_.fields[static_cast<std::size_t>(header_.nullFlagsField)];
    const auto byte = static_cast<unsigned char>(record[flags.offset + bit / 8]);
    return (byte >> (bit % 8)) & 1;
}

bool CellDecoder::isNull(const DbaseField& f, const char* record) const
{
    return f.nullBit >= 0 && flagBit(record, f.nullBit);
}

Value CellDecoder::decode(std::size_t field, const char* record, std::uint64_t recordNumber)
{
    const DbaseField& f = header_.fields[field];
    if (isNull(f, record))
        return {};
    const char* at = record + f.offset;
    const std::string_view bytes(at, f.length);
    switch (f.kind) {
    case FieldKind::Text:
        return text(f, bytes, field, recordNumber);
    case FieldKind::Bytes:
        return blobValue(bytes);
    case FieldKind::Number:
        return number(f, bytes, recordNumber);
    case FieldKind::Integer:
        return integerValue(loadLittle<std::int32_t>(at));
    case FieldKind::Double:
        return realValue(loadLittle<double>(at));
    case FieldKind::Currency:
        return realValue(static_cast<double>(loadLittle<std::int64_t>(at)) / 10000.0);
    case FieldKind::Date:
        return date(f, bytes, field, recordNumber);
    case FieldKind::DateTime:
        return dateTime(f, at, field, recordNumber);
    case FieldKind::Logical:
        return logical(f, at[0], recordNumber);
    case FieldKind::Memo:
    case FieldKind::BinaryMemo:
        return memo(f, bytes, field, recordNumber);
    case FieldKind::VarText:
    case FieldKind::VarBytes:
        return variable(f, record, field, recordNumber);
    case FieldKind::NullFlags:
        break;
    }
    return {};
}

Value CellDecoder::text(const DbaseField& f, std::string_view bytes, std::size_t field,
                        std::uint64_t recordNumber)
{
    const std::string_view kept = withoutTrailingPad(bytes);
    if (CodePage::isAscii(kept))
        return textValue(kept);
    return convertedText(f, kept, field, recordNumber);
}

Value CellDecoder::convertedText(const DbaseField& f, std::string_view bytes, std::size_t field,
                                 std::uint64_t recordNumber)
{
    if (CodePage::isAscii(bytes))
        return textValue(bytes);
    std::string& out = buffers_[field];
    out.clear();
    if (!text_.toUtf8(bytes, out))
        failUndefined(f, recordNumber, "the text", bytes);
    return textValue(out);
}

Value CellDecoder::number(const DbaseField& f, std::string_view bytes, std::uint64_t recordNumber)
{
    bool integral = false;
    std::int64_t integer = 0;
    double real = 0;
    if (parsePlainNumber(bytes, integral, integer, real))
        return f.decimals == 0 && integral ? integerValue(integer) : realValue(real);
    const std::string_view s = trimmed(bytes);
    if (s.empty())
        return {};
    if (!parseLongInteger(s, integral, integer, real)) {
        char copy[40];
        std::memcpy(copy, s.data(), s.size()); // a field is at most 32 bytes
        copy[s.size()] = '\0';
        char* end = nullptr;
        real = std::strtod(copy, &end);
        const bool numeric = s.find_first_not_of("0123456789+-.eE") == std::string_view::npos;
        if (!numeric || end != copy + s.size() || !std::isfinite(real))
            fail(f, recordNumber, shown(s) + " is not a number");
        integral = real == std::floor(real) && std::fabs(real) < 9.2e18;
        integer = integral ? static_cast<std::int64_t>(real) : 0;
    }
    if (f.decimals == 0 && integral)
        return integerValue(integer);
    return realValue(real);
}

Value CellDecoder::date(const DbaseField& f, std::string_view bytes, std::size_t field,
                        std::uint64_t recordNumber)
{
    // The eight digits of nearly every date are checked at once.
    const bool digits = bytes.size() == 8 && eightDigits(loadLittle<std::uint64_t>(bytes.data()));
    const std::string_view s = digits ? bytes : trimmed(bytes);
    if (s.empty() || s == "00000000")
        return {};
    if (!digits)
        fail(f, recordNumber, shown(s) + " is not a date (YYYYMMDD)");
    std::string& out = buffers_[field];
    out.resize(10);
    std::memcpy(out.data(), s.data(), 4);
    out[4] = '-';
    std::memcpy(out.data() + 5, s.data() + 4, 2);
    out[7] = '-';
    std::memcpy(out.data() + 8, s.data() + 6, 2);
    return textValue(out);
}

Value CellDecoder::dateTime(const DbaseField& f, const char* bytes, std::size_t field,
                            std::uint64_t recordNumber)
{
    const std::int32_t day = loadLittle<std::int32_t>(bytes);
    const std::int32_t ms = loadLittle<std::int32_t>(bytes + 4);
    if (day == 0 && ms == 0)
        return {};
    if (day <= 0 || ms < 0 || ms >= millisecondsPerDay)
        fail(f, recordNumber, "day " + std::to_string(day) + " and millisecond " + std::to_string(ms) +
                                  " are not a date and time");
    std::int64_t seconds = (ms + 500) / 1000; // to the nearest second
    std::int64_t julianDay = day;
    if (seconds == 86400) {
        seconds = 0;
        ++julianDay;
    }
    const CivilDate d = dateOfJulianDay(julianDay);
    if (!isValidDate(d))
        fail(f, recordNumber, "day " + std::to_string(day) + " is outside the years 1 to 9999");
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month,
                                d.day, static_cast<int>(seconds / 3600),
                                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    buffers_[field].assign(text, static_cast<std::size_t>(n));
    return textValue(buffers_[field]);
}

Value CellDecoder::logical(const DbaseField& f, char byte, std::uint64_t recordNumber)
{
    switch (byte) {
    case 'T': case 't': case 'Y': case 'y':
        return integerValue(1);
    case 'F': case 'f': case 'N': case 'n':
        return integerValue(0);
    case '?': case ' ': case '\0':
        return {};
    default:
        fail(f, recordNumber, shown(std::string_view(&byte, 1)) + " is not a logical value");
    }
}

Value CellDecoder::memo(const DbaseField& f, std::string_view bytes, std::size_t field,
                        std::uint64_t recordNumber)
{
    std::uint64_t block = 0;
    if (f.length == 4) {
        block = loadLittle<std::uint32_t>(bytes.data());
    } else {
        const std::string_view s = trimmed(bytes);
        for (char c : s) {
            if (!isDigit(c))
                fail(f, recordNumber, shown(s) + " is not a memo block number");
            block = block * 10 + static_cast<std::uint64_t>(c - '0');
        }
    }
    if (block == 0)
        return {};
    if (!memo_)
        fail(f, recordNumber, "the record refers to memo block " + std::to_string(block) +
                                  ", but the table has no memo file");
    std::string& out = buffers_[field];
    std::string& raw = f.kind == FieldKind::BinaryMemo ? out : memoBytes_;
    try {
        memo_->read(block, raw);
    } catch (const Interrupted&) {
        throw;
    } catch (const Error& e) {
        fail(f, recordNumber, e.what());
    }
    if (f.kind == FieldKind::BinaryMemo)
        return blobValue(out);
    out.clear();
    if (!text_.toUtf8(memoBytes_, out))
        failUndefined(f, recordNumber, "the memo text", memoBytes_);
    return textValue(out);
}

Value CellDecoder::variable(const DbaseField& f, const char* record, std::size_t field,
                            std::uint64_t recordNumber)
{
    const char* at = record + f.offset;
    std::size_t length = f.length;
    if (flagBit(record, f.varLengthBit)) {
        length = static_cast<unsigned char>(at[f.length - 1]);
        if (length >= f.length)
            fail(f, recordNumber, "the value's length " + std::to_string(length) +
                                      " does not fit the field's " + std::to_string(f.length) + " bytes");
    }
    const std::string_view bytes(at, length);
    if (f.kind == FieldKind::VarBytes)
        return blobValue(bytes);
    return convertedText(f, bytes, field, recordNumber);
}

} // namespace engine::files::dbase
