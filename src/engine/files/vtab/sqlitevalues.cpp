#include "engine/files/vtab/sqlitevalues.h"

#include "engine/files/text/valuetext.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace engine::files {

namespace {

void resultString(sqlite3_context* context, const std::string& text)
{
    sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

template <typename Word>
Word load(const char* at)
{
    Word w;
    std::memcpy(&w, at, sizeof w);
    return w;
}

template <typename Word>
void store(char* at, Word w)
{
    std::memcpy(at, &w, sizeof w);
}

template <typename Word>
bool hasZeroByte(Word w)
{
    constexpr Word ones = static_cast<Word>(0x0101010101010101);
    constexpr Word highs = static_cast<Word>(0x8080808080808080);
    return ((w - ones) & ~w & highs) != 0;
}

// Copies a text of one to two words into out and puts a NUL after it, in
// two overlapping words each way; false when the text holds a NUL itself.
template <typename Word>
bool copyShort(std::string_view text, char* out)
{
    const std::size_t n = text.size();
    const Word first = load<Word>(text.data());
    const Word last = load<Word>(text.data() + n - sizeof(Word));
    store(out, first);
    store(out + n - sizeof(Word), last);
    out[n] = '\0';
    return !hasZeroByte(first) && !hasZeroByte(last);
}

// Copies text into terminated and puts a NUL after it; false when the text
// holds a NUL itself. Texts of up to 16 bytes, nearly every cell, are
// copied and checked without a call.
bool copyTerminated(std::string_view text, std::vector<char>& terminated)
{
    const std::size_t n = text.size();
    if (terminated.size() <= std::max<std::size_t>(n, 16))
        terminated.resize(std::max<std::size_t>(n, 16) + 1);
    char* out = terminated.data();
    if (n >= 8 && n <= 16)
        return copyShort<std::uint64_t>(text, out);
    if (n >= 4 && n < 8)
        return copyShort<std::uint32_t>(text, out);
    if (n < 4) {
        for (std::size_t i = 0; i < n; ++i)
            if ((out[i] = text[i]) == '\0')
                return false;
    } else {
        if (std::memchr(text.data(), 0, n))
            return false;
        std::memcpy(out, text.data(), n);
    }
    out[n] = '\0';
    return true;
}

// Sets the result to text. Text without a NUL goes to SQLite terminated, as
// SQLite then keeps it in the register's own memory, which each row reuses;
// unterminated text it would copy again for every caller that reads it.
void resultText(sqlite3_context* context, std::string_view text, std::vector<char>& terminated)
{
    if (copyTerminated(text, terminated))
        sqlite3_result_text(context, terminated.data(), -1, SQLITE_TRANSIENT);
    else
        sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

} // namespace

void resultCell(sqlite3_context* context, const CellValue& value, SqlType type)
{
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        if (type == SqlType::Text)
            resultString(context, textOfInteger(*i));
        else
            sqlite3_result_int64(context, *i);
    } else if (const auto* r = std::get_if<double>(&value)) {
        if (type == SqlType::Text)
            resultString(context, textOfReal(*r));
        else
            sqlite3_result_double(context, *r);
    } else if (const auto* t = std::get_if<std::string>(&value)) {
        resultString(context, *t);
    } else if (const auto* b = std::get_if<Blob>(&value)) {
        sqlite3_result_blob(context, b->bytes.data(), static_cast<int>(b->bytes.size()),
                            SQLITE_TRANSIENT);
    } else {
        sqlite3_result_null(context);
    }
}

void resultValue(sqlite3_context* context, const Value& value, std::vector<char>& terminated)
{
    switch (value.type) {
    case ValueType::Null:
        sqlite3_result_null(context);
        break;
    case ValueType::Integer:
        sqlite3_result_int64(context, value.integer);
        break;
    case ValueType::Real:
        sqlite3_result_double(context, value.real);
        break;
    case ValueType::Text:
    case ValueType::Decimal: // SQLite has no decimals; the text keeps every digit
        resultText(context, value.bytes, terminated);
        break;
    case ValueType::Blob:
        sqlite3_result_blob(context, value.bytes.data(), static_cast<int>(value.bytes.size()),
                            SQLITE_TRANSIENT);
        break;
    }
}

CellValue cellOf(sqlite3_value* value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return static_cast<std::int64_t>(sqlite3_value_int64(value));
    case SQLITE_FLOAT:
        return sqlite3_value_double(value);
    case SQLITE_TEXT:
        return std::string(reinterpret_cast<const char*>(sqlite3_value_text(value)),
                           static_cast<std::size_t>(sqlite3_value_bytes(value)));
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_value_blob(value));
        return Blob{std::string(data ? data : "", static_cast<std::size_t>(sqlite3_value_bytes(value)))};
    }
    default:
        return std::monostate{};
    }
}

} // namespace engine::files
