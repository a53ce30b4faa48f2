/*
 * Splits a record into fields and reads single values by the dialect's rules on blanks. The
 * scanner finds the raw fields first, and runs of blanks are joined in the same record afterwards,
 * so field indexes count only what remains.
 */
#include "engine/files/csv/csvfields.h"

#include <algorithm>

namespace engine::files {

void csvJoinBlankRuns(const CsvDialect& dialect, CsvRecord& record)
{
    if (!dialect.blankRuns)
        return;
    const auto empty = [](const CsvField& f) { return f.begin == f.end; };
    record.fields.erase(std::remove_if(record.fields.begin(), record.fields.end(), empty),
                        record.fields.end());
}

void csvSplit(const CsvScanner& scanner, const CsvDialect& dialect, std::size_t at,
              CsvRecord& record)
{
    scanner.parse(at, record);
    csvJoinBlankRuns(dialect, record);
}

std::string_view csvValue(const CsvScanner& scanner, const CsvDialect& dialect,
                          const CsvField& field, std::string& buffer)
{
    std::string_view text = scanner.value(field, buffer);
    if (!dialect.blankAfterDelimiter || field.kind != CsvField::Kind::Plain)
        return text;
    // A value of blanks alone finds no other character and becomes empty.
    const std::size_t first = text.find_first_not_of(' ');
    text.remove_prefix(first == std::string_view::npos ? text.size() : first);
    const char q = dialect.quote;
    // At least two characters, so a lone quote is not taken for both ends. ` "b"` gives `b`, but a
    // further quote inside leaves the text as it is.
    if (q && text.size() >= 2 && text.front() == q && text.back() == q
        && text.substr(1, text.size() - 2).find(q) == std::string_view::npos)
        text = text.substr(1, text.size() - 2);
    return text;
}

} // namespace engine::files
