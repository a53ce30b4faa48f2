#include "engine/results/delimitedtext.h"

#include "engine/results/quotedfield.h"
#include <charconv>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

constexpr std::string_view lineEnd = "\r\n";

void appendReal(double value, std::string& out)
{
    if (std::isinf(value)) {
        out += value < 0 ? "-Inf" : "Inf"; // as SQLite writes them
        return;
    }
    char text[32];
    const char* end = std::to_chars(text, text + sizeof text, value).ptr;
    const std::string_view written(text, std::size_t(end - text));
    out += written;
    if (written.find_first_of(".en") == std::string_view::npos)
        out += ".0";
}

void appendHex(std::string_view bytes, std::string& out)
{
    static constexpr char digits[] = "0123456789abcdef";
    const std::size_t at = out.size();
    out.resize(at + 2 * bytes.size());
    char* to = out.data() + at;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *to++ = digits[b >> 4];
        *to++ = digits[b & 15];
    }
}

} // namespace

DelimitedText::DelimitedText(char delimiter) : delimiter_(delimiter) {}

bool DelimitedText::needsQuotes(std::string_view text) const
{
    for (const char c : text)
        if (c == delimiter_ || c == '"' || c == '\n' || c == '\r')
            return true;
    return false;
}

void DelimitedText::appendText(std::string_view text, std::string& out) const
{
    if (!text.empty() && !needsQuotes(text)) {
        out += text;
        return;
    }
    appendQuotedField(out, text);
}

void DelimitedText::appendValue(const Value& value, std::string& out) const
{
    switch (value.type) {
    case ValueType::Null:
        break;
    case ValueType::Integer: {
        char text[24];
        out.append(text, std::to_chars(text, text + sizeof text, value.integer).ptr);
        break;
    }
    case ValueType::Real:
        appendReal(value.real, out);
        break;
    case ValueType::Text:
        appendText(value.bytes, out);
        break;
    case ValueType::Decimal:
        out += value.bytes;
        break;
    case ValueType::Blob:
        appendHex(value.bytes, out);
        break;
    }
}

void DelimitedText::appendTitles(const std::vector<Column>& columns, std::string& out) const
{
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i != 0)
            out += delimiter_;
        appendText(columns[i].name, out);
    }
    out += lineEnd;
}

void DelimitedText::appendRow(const RowBatch& batch, std::size_t row, std::string& out)
{
    row_.resize(std::size_t(batch.columnCount()));
    batch.values(row, row_.data());
    for (std::size_t i = 0; i < row_.size(); ++i) {
        if (i != 0)
            out += delimiter_;
        appendValue(row_[i], out);
    }
    out += lineEnd;
}

} // namespace engine
