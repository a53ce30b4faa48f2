#include "engine/files/dbase/recordencoder.h"
#include "engine/files/text/tablefileerror.h"

#include "engine/files/dbase/calendar.h"
#include "engine/files/dbase/decimalrounding.h"
#include "engine/files/dbase/tabletext.h"

#include "engine/error.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace engine::files::dbase {

namespace {


std::string le32Bytes(std::uint32_t v)
{
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

std::uint32_t le32(const char* b)
{
    const auto* u = reinterpret_cast<const unsigned char*>(b);
    return u[0] | u[1] << 8 | u[2] << 16 | static_cast<std::uint32_t>(u[3]) << 24;
}

std::string shortest(double d)
{
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, d);
    return std::string(text, r.ptr);
}

// A value quoted for a message, shortened when long.
std::string shownValue(std::string_view text)
{
    constexpr std::size_t shown = 40;
    if (text.size() <= shown)
        return "'" + std::string(text) + "'";
    std::size_t cut = shown;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return "'" + std::string(text.substr(0, cut)) + "...'";
}

bool isBlank(std::string_view s)
{
    return s.find_first_not_of(" \t") == std::string_view::npos;
}

std::string_view trimmed(std::string_view s)
{
    const std::size_t first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Whether rounding v to the given places keeps it, up to the error that
// binary floating point adds (0.1 + 0.2 fits two places; 1.239 does not).
bool fitsPlaces(double v, double rounded, int places)
{
    const double tolerance = std::max(std::pow(10.0, -places) * 1e-6, std::fabs(v) * 4 * DBL_EPSILON);
    return std::fabs(rounded - v) <= tolerance;
}

} // namespace

struct RecordEncoder::Target {
    std::string record;
    std::string pending;
    char* at(const DbaseField& f) { return record.data() + f.offset; }
    void setBit(const DbaseHeader& h, int bit)
    {
        const DbaseField& flags = h.fields[static_cast<std::size_t>(h.nullFlagsField)];
        record[flags.offset + bit / 8] = static_cast<char>(record[flags.offset + bit / 8] | (1 << (bit % 8)));
    }
};

RecordEncoder::RecordEncoder(const DbaseHeader& header, const TableText& text,
                             std::optional<MemoFormat> memoFormat, std::string fileName)
    : header_(header), text_(text), memoFormat_(memoFormat), fileName_(std::move(fileName))
{
}

void RecordEncoder::fail(const DbaseField& f, const std::string& what) const
{
    throw Error(cannotWriteTable(fileName_) + "field '" + f.name + "' " + describe(f) +
                " " + what);
}

std::string RecordEncoder::describe(const DbaseField& f) const
{
    std::string d = "(" + std::string(1, f.type);
    if (f.kind == FieldKind::Text || f.kind == FieldKind::Bytes || f.kind == FieldKind::VarText ||
        f.kind == FieldKind::VarBytes)
        d += " " + std::to_string(f.length);
    if (f.kind == FieldKind::Number)
        d += " " + std::to_string(f.length) + "," + std::to_string(f.decimals);
    return d + ")";
}

std::string RecordEncoder::encode(const Record& values) const
{
    const auto columns = static_cast<std::size_t>(std::count_if(
        header_.fields.begin(), header_.fields.end(), [](const DbaseField& f) { return f.isColumn(); }));
    if (values.size() != columns)
        throw Error(cannotWriteTable(fileName_) + "a record of " +
                    std::to_string(values.size()) + " values for a table of " +
                    std::to_string(columns) + " fields");
    Target t;
    t.record.assign(header_.recordLength, ' ');
    for (const DbaseField& f : header_.fields)
        if (f.kind == FieldKind::NullFlags)
            std::memset(t.at(f), 0, f.length); // before the fields set their bits
    std::size_t column = 0;
    for (const DbaseField& f : header_.fields)
        if (f.isColumn())
            put(f, values[column++], t);
    return t.record + t.pending;
}

void RecordEncoder::put(const DbaseField& f, const CellValue& value, Target& t) const
{
    const bool null = std::holds_alternative<std::monostate>(value);
    const bool zeroBlank = f.kind == FieldKind::Integer || f.kind == FieldKind::Double ||
                           f.kind == FieldKind::Currency || f.kind == FieldKind::DateTime ||
                           f.kind == FieldKind::VarText || f.kind == FieldKind::VarBytes ||
                           (f.inMemo() && f.length == 4);
    if (zeroBlank)
        std::memset(t.at(f), 0, f.length);
    if (null) {
        // A NULL is the field's blank value, flagged where the field can say NULL.
        if (f.nullBit >= 0)
            t.setBit(header_, f.nullBit);
        if (f.autoIncrement)
            addPending(f, PendingValue::Kind::NextNumber, {}, t);
        if (f.kind == FieldKind::Logical)
            *t.at(f) = '?';
        return;
    }
    switch (f.kind) {
    case FieldKind::Text:
    case FieldKind::Bytes:
        return putText(f, value, t);
    case FieldKind::Number:
        return putNumber(f, value, t);
    case FieldKind::Integer:
        return putInteger(f, value, t);
    case FieldKind::Double:
        return putDouble(f, value, t);
    case FieldKind::Currency:
        return putCurrency(f, value, t);
    case FieldKind::Date:
        return putDate(f, value, t);
    case FieldKind::DateTime:
        return putDateTime(f, value, t);
    case FieldKind::Logical:
        return putLogical(f, value, t);
    case FieldKind::Memo:
    case FieldKind::BinaryMemo:
        return putMemo(f, value, t);
    case FieldKind::VarText:
    case FieldKind::VarBytes:
        return putVariable(f, value, t);
    case FieldKind::NullFlags:
        break;
    }
}

// The value as text in the table's code page.
std::string RecordEncoder::encodedText(const DbaseField& f, const CellValue& value) const
{
    std::string utf8;
    if (const auto* s = std::get_if<std::string>(&value))
        utf8 = *s;
    else if (const auto* i = std::get_if<std::int64_t>(&value))
        utf8 = std::to_string(*i);
    else if (const auto* d = std::get_if<double>(&value))
        utf8 = shortest(*d);
    else
        fail(f, "holds text; a blob cannot be written to it");
    std::string out;
    if (!text_.fromUtf8(utf8, out)) {
        const std::string refused = text_.firstRefused(utf8);
        if (refused == "invalid UTF-8")
            fail(f, "cannot hold " + shownValue(utf8) + ": it is not valid UTF-8");
        fail(f, "cannot hold " + shownValue(utf8) + ": code page " + text_.name() +
                    " has no character '" + refused + "'");
    }
    return out;
}

// The value's bytes as they are, for binary fields.
std::string RecordEncoder::rawBytes(const DbaseField& f, const CellValue& value) const
{
    if (const auto* b = std::get_if<Blob>(&value))
        return b->bytes;
    if (const auto* s = std::get_if<std::string>(&value))
        return *s;
    fail(f, "holds bytes; a number cannot be written to it");
}

void RecordEncoder::putText(const DbaseField& f, const CellValue& value, Target& t) const
{
    const std::string bytes = f.kind == FieldKind::Bytes ? rawBytes(f, value) : encodedText(f, value);
    if (bytes.size() > f.length) {
        const char* unit = f.kind == FieldKind::Bytes || text_.name() == "UTF-8" ? "bytes" : "characters";
        fail(f, "holds at most " + std::to_string(f.length) + " " + unit + "; the value has " +
                    std::to_string(bytes.size()));
    }
    std::memcpy(t.at(f), bytes.data(), bytes.size());
}

// The value as a number: integral (integer set) or not. Text must be a
// number as a whole.
double RecordEncoder::numberOf(const DbaseField& f, const CellValue& value, bool& integral,
                               std::int64_t& integer) const
{
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        integral = true;
        integer = *i;
        return static_cast<double>(*i);
    }
    double d = 0;
    if (const auto* r = std::get_if<double>(&value)) {
        d = *r;
    } else if (const auto* s = std::get_if<std::string>(&value)) {
        const std::string_view text = trimmed(*s);
        std::int64_t i = 0;
        const auto ri = std::from_chars(text.data(), text.data() + text.size(), i);
        if (!text.empty() && ri.ec == std::errc() && ri.ptr == text.data() + text.size()) {
            integral = true;
            integer = i;
            return static_cast<double>(i);
        }
        const std::string copy(text);
        char* end = nullptr;
        d = copy.empty() ? 0 : std::strtod(copy.c_str(), &end);
        if (copy.empty() || end != copy.c_str() + copy.size() || isBlank(copy))
            fail(f, "holds numbers; " + shownValue(*s) + " is not one");
    } else {
        fail(f, "holds numbers; a blob cannot be written to it");
    }
    if (!std::isfinite(d))
        fail(f, "holds numbers; " + shortest(d) + " is not a finite number");
    integral = d == std::floor(d) && std::fabs(d) < 9.2e18;
    integer = integral ? static_cast<std::int64_t>(d) : 0;
    return d;
}

void RecordEncoder::putNumber(const DbaseField& f, const CellValue& value, Target& t) const
{
    bool integral = false;
    std::int64_t integer = 0;
    const double d = numberOf(f, value, integral, integer);
    std::string text;
    if (integral && (std::holds_alternative<std::int64_t>(value) || std::fabs(d) < 1e15)) {
        text = std::to_string(integer);
        if (f.decimals > 0)
            text += "." + std::string(f.decimals, '0');
    } else {
        // Rounded as the number is written: the text as given, or the
        // shortest text that reads back as the double, so that 2.675 and
        // 15121.249000000002 round as the user means them.
        const auto* s = std::get_if<std::string>(&value);
        std::optional<std::string> rounded;
        if (s)
            rounded = roundedDecimal(trimmed(*s), f.decimals);
        if (!rounded)
            rounded = roundedDecimal(shortest(d), f.decimals);
        assert(rounded); // the shortest text of a finite double is a decimal
        text = *rounded;
    }
    if (text.size() > f.length)
        fail(f, "holds at most " + std::to_string(f.length) + " characters; the number " + text +
                    " needs " + std::to_string(text.size()));
    std::memcpy(t.at(f) + (f.length - text.size()), text.data(), text.size());
}

void RecordEncoder::putInteger(const DbaseField& f, const CellValue& value, Target& t) const
{
    bool integral = false;
    std::int64_t integer = 0;
    const double d = numberOf(f, value, integral, integer);
    if (!integral)
        fail(f, "holds whole numbers; " + shortest(d) + " is not one");
    if (integer < INT32_MIN || integer > INT32_MAX)
        fail(f, "holds -2147483648 to 2147483647; " + std::to_string(integer) + " is outside");
    std::memcpy(t.at(f), le32Bytes(static_cast<std::uint32_t>(integer)).data(), 4);
}

void RecordEncoder::putDouble(const DbaseField& f, const CellValue& value, Target& t) const
{
    bool integral = false;
    std::int64_t integer = 0;
    const double d = numberOf(f, value, integral, integer);
    std::memcpy(t.at(f), &d, sizeof d);
}

void RecordEncoder::putCurrency(const DbaseField& f, const CellValue& value, Target& t) const
{
    constexpr std::int64_t scale = 10000;
    bool integral = false;
    std::int64_t integer = 0;
    const double d = numberOf(f, value, integral, integer);
    std::int64_t units = 0;
    if (std::holds_alternative<std::int64_t>(value) || (integral && std::fabs(d) < 1e15)) {
        if (integer > INT64_MAX / scale || integer < INT64_MIN / scale)
            fail(f, "holds at most 922337203685477.5807; " + std::to_string(integer) + " is outside");
        units = integer * scale;
    } else {
        const double scaled = d * scale;
        if (std::fabs(scaled) >= 9.2e18)
            fail(f, "holds at most 922337203685477.5807; " + shortest(d) + " is outside");
        const double rounded = std::nearbyint(scaled);
        if (!fitsPlaces(d, rounded / scale, 4))
            fail(f, "holds 4 decimals; " + shortest(d) + " has more");
        units = static_cast<std::int64_t>(rounded);
    }
    std::memcpy(t.at(f), &units, sizeof units);
}

void RecordEncoder::putDate(const DbaseField& f, const CellValue& value, Target& t) const
{
    const auto* s = std::get_if<std::string>(&value);
    CivilDate d;
    if (!s || s->size() != 10 || !parseIsoDate(*s, d))
        fail(f, "holds dates as YYYY-MM-DD (years 0001 to 9999); " +
                    (s ? shownValue(*s) : std::string("a number")) + " is not one");
    char text[9];
    std::snprintf(text, sizeof text, "%04d%02d%02d", d.year, d.month, d.day);
    std::memcpy(t.at(f), text, 8);
}

void RecordEncoder::putDateTime(const DbaseField& f, const CellValue& value, Target& t) const
{
    const auto* s = std::get_if<std::string>(&value);
    CivilDate d;
    std::int64_t ms = 0;
    const bool ok = s && parseIsoDate(*s, d) &&
                    (s->size() == 10 ||
                     ((((*s)[10] == ' ' || (*s)[10] == 'T')) && parseIsoTime(std::string_view(*s).substr(11), ms)));
    if (!ok)
        fail(f, "holds date and time as YYYY-MM-DD HH:MM:SS; " +
                    (s ? shownValue(*s) : std::string("a number")) + " is not one");
    std::memcpy(t.at(f), le32Bytes(static_cast<std::uint32_t>(julianDayOf(d))).data(), 4);
    std::memcpy(t.at(f) + 4, le32Bytes(static_cast<std::uint32_t>(ms)).data(), 4);
}

void RecordEncoder::putLogical(const DbaseField& f, const CellValue& value, Target& t) const
{
    int truth = -1;
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        truth = *i == 0 || *i == 1 ? static_cast<int>(*i) : -1;
    } else if (const auto* d = std::get_if<double>(&value)) {
        truth = *d == 0 ? 0 : *d == 1 ? 1 : -1;
    } else if (const auto* s = std::get_if<std::string>(&value)) {
        std::string v(trimmed(*s));
        for (char& c : v)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (v == "1" || v == "t" || v == "y" || v == "true" || v == "yes")
            truth = 1;
        else if (v == "0" || v == "f" || v == "n" || v == "false" || v == "no")
            truth = 0;
    }
    if (truth < 0) {
        std::string shown = "a blob";
        if (const auto* s = std::get_if<std::string>(&value))
            shown = shownValue(*s);
        else if (const auto* i = std::get_if<std::int64_t>(&value))
            shown = std::to_string(*i);
        else if (const auto* d = std::get_if<double>(&value))
            shown = shortest(*d);
        fail(f, "holds 1, 0 or NULL (true, false, unknown); " + shown + " is none of them");
    }
    *t.at(f) = truth ? 'T' : 'F';
}

void RecordEncoder::putMemo(const DbaseField& f, const CellValue& value, Target& t) const
{
    if (!memoFormat_)
        fail(f, "is a memo field, but the table has no memo file");
    const bool binary = f.kind == FieldKind::BinaryMemo;
    const std::string bytes = binary ? rawBytes(f, value) : encodedText(f, value);
    if (*memoFormat_ == MemoFormat::Dbase3 && bytes.find('\x1A') != std::string::npos)
        fail(f, "is a dBase III memo, which cannot hold the byte 0x1A");
    if (bytes.size() > 0xFFFFFFF0u)
        fail(f, "holds at most 4 GB");
    addPending(f, binary ? PendingValue::Kind::BinaryMemo : PendingValue::Kind::TextMemo, bytes, t);
}

// A pending value as the encoded record's tail holds it: the field's index,
// the kind, the length and the bytes.
void RecordEncoder::addPending(const DbaseField& f, PendingValue::Kind kind, std::string_view bytes,
                               Target& t) const
{
    t.pending += le32Bytes(static_cast<std::uint32_t>(&f - header_.fields.data()));
    t.pending += static_cast<char>(kind);
    t.pending += le32Bytes(static_cast<std::uint32_t>(bytes.size()));
    t.pending += bytes;
}

void RecordEncoder::putVariable(const DbaseField& f, const CellValue& value, Target& t) const
{
    const std::string bytes = f.kind == FieldKind::VarBytes ? rawBytes(f, value) : encodedText(f, value);
    if (bytes.size() > f.length)
        fail(f, "holds at most " + std::to_string(f.length) + " bytes; the value has " +
                    std::to_string(bytes.size()));
    std::memcpy(t.at(f), bytes.data(), bytes.size());
    if (bytes.size() < f.length) {
        t.at(f)[f.length - 1] = static_cast<char>(bytes.size());
        t.setBit(header_, f.varLengthBit);
    }
}

std::string_view recordPart(std::string_view encoded, std::size_t recordLength)
{
    return encoded.substr(0, recordLength);
}

std::vector<PendingValue> pendingValues(std::string_view encoded, std::size_t recordLength)
{
    std::vector<PendingValue> parts;
    std::string_view rest = encoded.substr(std::min(recordLength, encoded.size()));
    while (rest.size() >= 9) {
        PendingValue m;
        m.field = le32(rest.data());
        m.kind = static_cast<PendingValue::Kind>(rest[4]);
        const std::uint32_t length = le32(rest.data() + 5);
        m.bytes = rest.substr(9, length);
        rest.remove_prefix(9 + m.bytes.size());
        parts.push_back(m);
    }
    return parts;
}

} // namespace engine::files::dbase
