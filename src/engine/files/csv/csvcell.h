#pragma once

#include "engine/files/csv/csvcontent.h"
#include "engine/files/csv/csvfieldspan.h"
#include "engine/files/csv/csvnumber.h"
#include "engine/files/csv/csvshortnumber.h"

#include <optional>
#include <string_view>

namespace engine::files {

// The value of one field of column `column` that holds only its own text,
// with its text from textOf(field) (an optional text): a number in the
// file's notation is INTEGER or REAL, an empty field NULL, a quoted empty
// one an empty text. Null where textOf gives no text.
template <typename TextOf>
std::optional<Value> csvFieldWith(const CsvContent& content, const CsvField& field, int column,
                                  TextOf&& textOf)
{
    if (field.begin == field.end)
        return Value{}; // an empty field; a quoted one ("") is an empty text
    const std::optional<std::string_view> read = textOf(field);
    if (!read)
        return std::nullopt;
    const std::string_view text = *read;
    if (text.empty() && field.kind == CsvField::Kind::Plain)
        return Value{}; // only the blanks after a delimiter
    const CsvDialect& d = content.dialect();
    // One value, returned in place: csvNumber() writes the caller's.
    std::optional<Value> value{std::in_place};
    if (!text.empty() && !content.isCodeColumn(static_cast<std::size_t>(column))
        && (text[0] == '-' || (text[0] >= '0' && text[0] <= '9') || text[0] == d.decimalMark)
        && csvNumber(text, d.decimalMark, d.thousands, *value))
        return value;
    *value = textValue(text);
    return value;
}

// The value of field `column` of a record as the reader gives it, as
// csvFieldWith() has it; the last column of a record with more fields holds
// the rest of the record.
template <typename TextOf>
std::optional<Value> csvCellWith(const CsvContent& content, const CsvRecord& record, int column,
                                 TextOf&& textOf)
{
    const auto index = static_cast<std::size_t>(column);
    if (index >= record.fields.size())
        return Value{};
    const std::size_t columns = content.fields().size();
    if (index + 1 == columns && record.fields.size() > columns) {
        const CsvField rest{record.fields[index].begin, record.end, CsvField::Kind::Plain};
        const std::optional<std::string_view> text = textOf(rest);
        if (!text)
            return std::nullopt;
        return textValue(*text);
    }
    return csvFieldWith(content, record.fields[index], column, textOf);
}

// Whether the cell of `column` of a record without quotes, in a file
// without runs of blanks, is the text between its delimiters: all but the
// last column (that of a longer record holds the rest).
inline bool csvBetweenDelimiters(const CsvContent& content, int column)
{
    return !content.dialect().blankRuns && static_cast<std::size_t>(column) + 1 < content.fields().size();
}

// The value of such a cell of the record [begin, end), found between its
// delimiters without splitting the record, as csvFieldWith() has it.
template <typename TextOf>
std::optional<Value> csvUnquotedCell(const CsvContent& content, std::size_t begin, std::size_t end,
                                     int column, TextOf&& textOf)
{
    const std::string_view data = content.scanner().data();
    const CsvDialect& d = content.dialect();
    const auto index = static_cast<std::size_t>(column);
    CsvField field;
    if (!csvUnquotedField(data, begin, end, d.delimiter, index, field.begin, field.end))
        return Value{};
    Value value;
    if (!d.thousands && !d.blankAfterDelimiter && !content.isCodeColumn(index) && field.end >= 16
        && csvShortNumber(data.data() + field.end, field.end - field.begin, d.decimalMark, value))
        return value;
    return csvFieldWith(content, field, column, textOf);
}

} // namespace engine::files
