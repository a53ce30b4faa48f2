#include "engine/files/paradox/fielddecoder.h"
#include "engine/files/paradox/storedvalues.h"
#include "engine/files/text/tablefileerror.h"

#include "engine/error.h"

#include <array>
#include <cassert>
#include <cmath>
#include <cstring>

namespace engine::files::paradox {

namespace {

constexpr long millisecondsPerDay = 86400000;
constexpr long lastDay = 3652059; // 31 December 9999
// A memo or BLOb field ends with a reference to the memo file: its block
// and slot, the blob's size and a modification number.
constexpr int referenceSize = 10;
// A graphic blob starts with 8 bytes of its own before the image.
constexpr std::size_t graphicPrefix = 8;

bool allZero(const char* data, int size)
{
    for (int i = 0; i < size; ++i)
        if (data[i] != 0)
            return false;
    return true;
}

std::uint32_t u32(const char* b)
{
    const auto* u = reinterpret_cast<const unsigned char*>(b);
    return u[0] | u[1] << 8 | u[2] << 16 | static_cast<std::uint32_t>(u[3]) << 24;
}

// The two digits of each number from 0 to 99.
constexpr std::array<char, 200> digitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// Writes value (0 to 99) as two digits at out.
void putPair(char* out, int value)
{
    std::memcpy(out, &digitPairs[static_cast<std::size_t>(2 * value)], 2);
}

// Appends "YYYY-MM-DD" of a day counted as Date fields count them; false
// for no date.
bool appendDate(std::string& out, long days)
{
    const std::optional<dbase::CivilDate> date = storedDate(days);
    if (!date)
        return false;
    const std::size_t at = out.size();
    out.resize(at + 10);
    char* text = out.data() + at;
    putPair(text, date->year / 100);
    putPair(text + 2, date->year % 100);
    text[4] = '-';
    putPair(text + 5, date->month);
    text[7] = '-';
    putPair(text + 8, date->day);
    return true;
}

// Appends "HH:MM:SS" of a time of day, in milliseconds from midnight.
void appendTime(std::string& out, long milliseconds)
{
    const int seconds = static_cast<int>(milliseconds / 1000 % 86400);
    const std::size_t at = out.size();
    out.resize(at + 8);
    char* text = out.data() + at;
    putPair(text, seconds / 3600);
    text[2] = ':';
    putPair(text + 3, seconds / 60 % 60);
    text[5] = ':';
    putPair(text + 6, seconds % 60);
}

} // namespace

FieldDecoder::FieldDecoder(const PxDocument& doc, const ParadoxHeader& header, CodePage codePage,
                           MemoFile& memo, std::string fileName)
    : doc_(doc), header_(header), codePage_(std::move(codePage)), memo_(memo),
      fileName_(std::move(fileName)), values_(header.fields.size())
{
    int at = 0;
    for (const ParadoxField& f : header.fields) {
        offsets_.push_back(at);
        at += f.size;
    }
}

void FieldDecoder::fail(int column, const std::string& what) const
{
    std::string name;
    codePage_.toUtf8(header_.fields[static_cast<std::size_t>(column)].name, name);
    throw Error(cannotReadTable(fileName_) + "record " + std::to_string(recordNumber_)
                + ", field '" + name + "': " + what);
}

Value FieldDecoder::decode(int column, const char* record, std::int64_t recordNumber)
{
    assert(column >= 0 && static_cast<std::size_t>(column) < header_.fields.size());
    recordNumber_ = recordNumber;
    const ParadoxField& f = header_.fields[static_cast<std::size_t>(column)];
    // pxlib's decoders take writable pointers but only read through them.
    char* data = const_cast<char*>(record) + offsets_[static_cast<std::size_t>(column)];
    switch (f.type) {
    case ParadoxType::Alpha:
        return decodeAlpha(column, data);
    case ParadoxType::Short: {
        const std::optional<std::int16_t> v = storedShort(data);
        return v ? integerValue(*v) : Value{};
    }
    case ParadoxType::Long:
    case ParadoxType::AutoInc: {
        const std::optional<std::int32_t> v = storedLong(data);
        return v ? integerValue(*v) : Value{};
    }
    case ParadoxType::Number:
    case ParadoxType::Currency: {
        const std::optional<double> v = storedDouble(data);
        return v ? realValue(*v) : Value{};
    }
    case ParadoxType::Date:
        return decodeDate(column, data);
    case ParadoxType::Time:
        return decodeTime(column, data);
    case ParadoxType::Timestamp:
        return decodeTimestamp(column, data);
    case ParadoxType::Logical:
        return decodeLogical(column, data);
    case ParadoxType::Bcd:
        return decodeBcd(column, data);
    case ParadoxType::Bytes:
        // A Bytes field is blank when all its bytes are zero; pxlib's
        // PX_get_data_bytes takes any value whose first byte is zero for one.
        if (allZero(data, f.size))
            return {};
        return bytes(column, std::string_view(data, static_cast<std::size_t>(f.size)));
    case ParadoxType::Memo: case ParadoxType::FormattedMemo: case ParadoxType::Blob:
    case ParadoxType::Ole: case ParadoxType::Graphic:
        return decodeBlob(column, data);
    }
    return {};
}

// A blank Alpha field starts with a NUL, and its text ends at the first.
Value FieldDecoder::decodeAlpha(int column, const char* data)
{
    const auto size = static_cast<std::size_t>(header_.fields[static_cast<std::size_t>(column)].size);
    if (data[0] == '\0')
        return {};
    const std::string_view raw(data, strnlen(data, size));
    if (CodePage::isAscii(raw))
        return textValue(raw); // where it lies, in the record
    return text(column, raw);
}

Value FieldDecoder::decodeDate(int column, const char* data)
{
    const std::optional<std::int32_t> days = storedLong(data);
    if (!days)
        return {};
    std::string& out = values_[static_cast<std::size_t>(column)];
    out.clear();
    if (!appendDate(out, *days))
        fail(column, "day " + std::to_string(*days) + " is no date");
    return textValue(out);
}

Value FieldDecoder::decodeTime(int column, const char* data)
{
    const std::optional<std::int32_t> milliseconds = storedLong(data);
    if (!milliseconds)
        return {};
    if (*milliseconds < 0 || *milliseconds >= millisecondsPerDay)
        fail(column, std::to_string(*milliseconds) + " ms is no time of day");
    std::string& out = values_[static_cast<std::size_t>(column)];
    out.clear();
    appendTime(out, *milliseconds);
    return textValue(out);
}

Value FieldDecoder::decodeTimestamp(int column, const char* data)
{
    const std::optional<double> v = storedDouble(data);
    if (!v)
        return {};
    if (!std::isfinite(*v) || *v < millisecondsPerDay || *v >= (lastDay + 1.0) * millisecondsPerDay)
        fail(column, "it holds no valid timestamp");
    const long days = static_cast<long>(*v / millisecondsPerDay);
    std::string& out = values_[static_cast<std::size_t>(column)];
    out.clear();
    if (!appendDate(out, days))
        fail(column, "it holds no valid timestamp");
    const auto time = static_cast<long>(*v - static_cast<double>(days) * millisecondsPerDay);
    out += ' ';
    appendTime(out, time);
    return textValue(out);
}

// As pxlib reads a byte: 0x80 is false and 0x81 true (the sign bit flipped,
// as in numbers), zero is blank.
Value FieldDecoder::decodeLogical(int column, const char* data)
{
    const auto byte = static_cast<unsigned char>(data[0]);
    if (byte == 0)
        return {};
    if (byte != 0x80 && byte != 0x81)
        fail(column, "it holds " + std::to_string(byte) + ", neither true nor false");
    return integerValue(byte & 1);
}

Value FieldDecoder::decodeBcd(int column, char* data)
{
    const int decimals = header_.fields[static_cast<std::size_t>(column)].decimals;
    if (data[0] == 0)
        return {};
    if ((data[0] & 0x3F) != decimals)
        fail(column, "its number has " + std::to_string(data[0] & 0x3F)
                         + " decimals, the field " + std::to_string(decimals));
    char* v = nullptr;
    if (pxlib().PX_get_data_bcd(doc_.get(), reinterpret_cast<unsigned char*>(data), decimals, &v) <= 0) {
        doc_.release(v);
        fail(column, "pxlib cannot read its number");
    }
    scratch_ = v;
    doc_.release(v);
    // pxlib writes the locale's decimal point, and one even without decimals.
    for (char& c : scratch_)
        if (c != '-' && (c < '0' || c > '9'))
            c = '.';
    if (!scratch_.empty() && scratch_.back() == '.')
        scratch_.pop_back();
    return text(column, scratch_);
}

Value FieldDecoder::decodeBlob(int column, const char* data)
{
    const ParadoxField& f = header_.fields[static_cast<std::size_t>(column)];
    const int leader = f.size - referenceSize;
    const std::uint32_t reference = u32(data + leader);
    const std::uint32_t size = u32(data + leader + 4);
    if (size == 0)
        return {};
    scratch_.clear();
    if (size <= static_cast<std::uint32_t>(leader)) {
        scratch_.assign(data, size);
    } else if (const std::string why = memo_.read(reference, size, scratch_); !why.empty()) {
        fail(column, why);
    }
    if (f.type == ParadoxType::Memo || f.type == ParadoxType::FormattedMemo)
        return text(column, scratch_);
    std::string_view content = scratch_;
    if (f.type == ParadoxType::Graphic) {
        if (content.size() < graphicPrefix)
            fail(column, "its graphic has " + std::to_string(content.size()) + " bytes");
        content.remove_prefix(graphicPrefix);
    }
    return bytes(column, content);
}

Value FieldDecoder::text(int column, std::string_view raw)
{
    std::string& out = values_[static_cast<std::size_t>(column)];
    out.clear();
    if (CodePage::isAscii(raw))
        out.assign(raw);
    else if (!codePage_.toUtf8(raw, out))
        fail(column, "it holds a byte that code page " + codePage_.name() + " does not define");
    return textValue(out);
}

Value FieldDecoder::bytes(int column, std::string_view raw)
{
    std::string& out = values_[static_cast<std::size_t>(column)];
    out.assign(raw);
    return blobValue(out);
}

} // namespace engine::files::paradox
