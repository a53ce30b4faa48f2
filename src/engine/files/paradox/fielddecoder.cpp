#include "engine/files/paradox/fielddecoder.h"
#include "engine/files/text/tablefileerror.h"

#include "engine/error.h"

#include <cassert>
#include <cmath>
#include <cstring>

namespace engine::files::paradox {

namespace {

// pxlib counts dates in days from 1 January of year 1 (day 1) and converts
// with serial day numbers, which start that much earlier.
constexpr long serialDayOfDayZero = 1721425;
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

// Appends value (0 to 9999) in exactly width decimal digits.
void appendDigits(std::string& out, int value, int width)
{
    char digits[4];
    for (int i = width - 1; i >= 0; --i, value /= 10)
        digits[i] = static_cast<char>('0' + value % 10);
    out.append(digits, static_cast<std::size_t>(width));
}

// "YYYY-MM-DD" of a day counted as pxlib counts them; empty for no date.
std::string formatDate(long days)
{
    if (days <= 0 || days > lastDay)
        return {};
    int year = 0, month = 0, day = 0;
    pxlib().PX_SdnToGregorian(days + serialDayOfDayZero, &year, &month, &day);
    if (year <= 0 || year > 9999 || month <= 0 || month > 12 || day <= 0 || day > 31)
        return {};
    std::string out;
    appendDigits(out, year, 4);
    out += '-';
    appendDigits(out, month, 2);
    out += '-';
    appendDigits(out, day, 2);
    return out;
}

// "HH:MM:SS" of a time of day, in milliseconds from midnight.
std::string formatTime(long milliseconds)
{
    const int seconds = static_cast<int>(milliseconds / 1000 % 86400);
    std::string out;
    appendDigits(out, seconds / 3600, 2);
    out += ':';
    appendDigits(out, seconds / 60 % 60, 2);
    out += ':';
    appendDigits(out, seconds % 60, 2);
    return out;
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
        short v = 0;
        if (pxlib().PX_get_data_short(doc_.get(), data, 2, &v) == 0)
            return {};
        return integerValue(v);
    }
    case ParadoxType::Long:
    case ParadoxType::AutoInc: {
        const std::optional<long> v = longAt(data);
        if (!v)
            return {};
        return integerValue(static_cast<std::int32_t>(*v));
    }
    case ParadoxType::Number:
    case ParadoxType::Currency: {
        double v = 0;
        if (pxlib().PX_get_data_double(doc_.get(), data, 8, &v) == 0)
            return {};
        return realValue(v);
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

Value FieldDecoder::decodeAlpha(int column, char* data)
{
    const int size = header_.fields[static_cast<std::size_t>(column)].size;
    char* v = nullptr;
    const int got = pxlib().PX_get_data_alpha(doc_.get(), data, size, &v);
    if (got <= 0) {
        doc_.release(v);
        if (got < 0)
            fail(column, "pxlib cannot read it");
        return {};
    }
    scratch_.assign(v, strnlen(v, static_cast<std::size_t>(size)));
    doc_.release(v);
    return text(column, scratch_);
}

std::optional<long> FieldDecoder::longAt(char* data) const
{
    // pxlib's own blank test reads 8 bytes here on 64-bit systems.
    if (allZero(data, 4))
        return std::nullopt;
    long v = 0;
    if (pxlib().PX_get_data_long(doc_.get(), data, 4, &v) == 0)
        return std::nullopt;
    return v;
}

Value FieldDecoder::decodeDate(int column, char* data)
{
    const std::optional<long> days = longAt(data);
    if (!days)
        return {};
    const std::string date = formatDate(*days);
    if (date.empty())
        fail(column, "day " + std::to_string(*days) + " is no date");
    return text(column, date);
}

Value FieldDecoder::decodeTime(int column, char* data)
{
    const std::optional<long> milliseconds = longAt(data);
    if (!milliseconds)
        return {};
    if (*milliseconds < 0 || *milliseconds >= millisecondsPerDay)
        fail(column, std::to_string(*milliseconds) + " ms is no time of day");
    return text(column, formatTime(*milliseconds));
}

Value FieldDecoder::decodeTimestamp(int column, char* data)
{
    double v = 0;
    if (pxlib().PX_get_data_double(doc_.get(), data, 8, &v) == 0)
        return {};
    if (!std::isfinite(v) || v < millisecondsPerDay || v >= (lastDay + 1.0) * millisecondsPerDay)
        fail(column, "it holds no valid timestamp");
    const long days = static_cast<long>(v / millisecondsPerDay);
    const std::string date = formatDate(days);
    if (date.empty())
        fail(column, "it holds no valid timestamp");
    const auto time = static_cast<long>(v - static_cast<double>(days) * millisecondsPerDay);
    return text(column, date + " " + formatTime(time));
}

Value FieldDecoder::decodeLogical(int column, char* data)
{
    char v = 0;
    if (pxlib().PX_get_data_byte(doc_.get(), data, 1, &v) == 0)
        return {};
    if (v != 0 && v != 1)
        fail(column, "it holds " + std::to_string(static_cast<unsigned char>(data[0]))
                         + ", neither true nor false");
    return integerValue(v);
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
