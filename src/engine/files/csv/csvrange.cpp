#include "engine/files/csv/csvrange.h"

#include "engine/files/csv/csvcell.h"
#include "engine/files/csv/csvfields.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace engine::files {

namespace {

// How many records a range reads between two looks at its stop.
constexpr std::size_t stopStride = 256;

// The value as a ready cell, its text copied into texts with a NUL after it;
// a text that holds a NUL itself the reader decodes again when asked.
ReadyCell cellOf(const Value& value, std::string& texts)
{
    ReadyCell cell;
    switch (value.type) {
    case ValueType::Null:
        cell.kind = ReadyCell::Kind::Null;
        break;
    case ValueType::Integer:
        cell.kind = ReadyCell::Kind::Integer;
        cell.integer = value.integer;
        break;
    case ValueType::Real:
        cell.kind = ReadyCell::Kind::Real;
        cell.real = value.real;
        break;
    case ValueType::Text: {
        const std::string_view text = value.bytes;
        if (text.size() > std::numeric_limits<std::uint32_t>::max()
            || std::memchr(text.data(), '\0', text.size()))
            break;
        cell.kind = ReadyCell::Kind::Text;
        cell.size = static_cast<std::uint32_t>(text.size());
        cell.offset = texts.size();
        texts.append(text);
        texts.push_back('\0');
        break;
    }
    default:
        break;
    }
    return cell;
}

// Splits the record as far as the last of `columns` needs (one field past
// it: the last column of a longer record holds the rest) and decodes them;
// one column of a record without quotes is found between its delimiters.
void decodeCells(const CsvContent& content, CsvRecord& record, const CsvRange::Entry& entry,
                 const std::vector<int>& columns, std::string& buffer, CsvRange& out)
{
    const auto textOf = [&](const CsvField& field) { return content.textAhead(field, buffer); };
    if (columns.size() == 1 && entry.unquoted && csvBetweenDelimiters(content, columns[0])) {
        const std::optional<Value> value = csvUnquotedCell(content, entry.begin, entry.end, columns[0], textOf);
        out.cells.push_back(value ? cellOf(*value, out.texts) : ReadyCell{});
        return;
    }
    if (!entry.parsed) {
        if (content.dialect().blankRuns)
            csvSplit(content.scanner(), content.dialect(), record.begin, record);
        else
            content.scanner().splitFields(record, static_cast<std::size_t>(columns.back()) + 2);
    }
    for (const int column : columns) {
        const std::optional<Value> value = csvCellWith(content, record, column, textOf);
        out.cells.push_back(value ? cellOf(*value, out.texts) : ReadyCell{});
    }
}

} // namespace

bool csvReadRange(const CsvContent& content, std::size_t from, std::size_t limit,
                  const std::vector<int>& columns, const ReadAheadStop* stop, CsvRange& out)
{
    const CsvScanner& scanner = content.scanner();
    out.start = from;
    out.records.clear();
    out.cells.clear();
    out.texts.clear();
    out.filtered = false;
    out.kept.clear();
    out.slots.assign(content.fields().size(), -1);
    out.decoded = columns.size();
    for (std::size_t i = 0; i < columns.size(); ++i)
        out.slots[static_cast<std::size_t>(columns[i])] = static_cast<int>(i);
    limit = std::min(limit, content.dataEnd());
    CsvBreaks breaks(scanner.data(), content.dialect().quote);
    CsvRecord record;
    std::string buffer;
    std::int64_t line = 0;
    std::size_t at = from;
    while (at < limit) {
        if (const std::size_t empty = scanner.emptyLineAt(at)) {
            at += empty;
            ++line;
            continue;
        }
        record.begin = at;
        record.innerBreaks = 0;
        record.fields.clear();
        bool quoted = false;
        const bool parsed = !scanner.recordEnd(breaks, record, quoted);
        if (parsed)
            csvSplit(scanner, content.dialect(), at, record);
        out.records.push_back({at, record.end, line, parsed, !parsed && !quoted});
        at = record.next;
        line += 1 + record.innerBreaks;
        if (!columns.empty())
            decodeCells(content, record, out.records.back(), columns, buffer, out);
        if (stop && out.records.size() % stopStride == 0 && stop->requested())
            return false;
        // A page lost under the read: what follows is no longer the file, and
        // the reader, reading the range itself, fails on it.
        if (stop && content.damaged())
            return false;
    }
    out.stop = at;
    out.lines = line;
    return true;
}

std::size_t csvLineAtOrAfter(const CsvContent& content, std::size_t at)
{
    const std::string_view data = content.scanner().data();
    if (at <= content.dataStart())
        return content.dataStart();
    if (at >= data.size())
        return data.size();
    if (data[at - 1] == '\n' || (data[at - 1] == '\r' && data[at] != '\n'))
        return at;
    const std::size_t end = data.find_first_of("\r\n", at);
    if (end == std::string_view::npos)
        return data.size();
    return end + (data[end] == '\r' && end + 1 < data.size() && data[end + 1] == '\n' ? 2 : 1);
}

} // namespace engine::files
