/*
 * Cuts text into the records the sniffer judges and reads their fields as values and kinds, by the
 * dialect as it stands at each call, so a number notation settled after the split still counts.
 */
#include "engine/files/csv/csvsample.h"

#include "engine/files/csv/csvfields.h"
#include "engine/files/csv/csvnumber.h"

namespace engine::files {

std::string_view CsvSample::value(std::size_t r, std::size_t i, std::string& buffer) const
{
    const CsvRecord& record = records_[r];
    return i < record.fields.size() ? csvValue(scanner_, dialect_, record.fields[i], buffer)
                                    : std::string_view();
}

CsvKind CsvSample::kind(std::size_t r, std::size_t i, Value& v) const
{
    std::string buffer;
    const std::string_view text = value(r, i, buffer);
    // An empty value is Text only if its field is not plain: "" in quotes gives Text, a plain
    // empty field or an index past the record's last gives Empty.
    if (text.empty())
        return i < records_[r].fields.size() && records_[r].fields[i].kind != CsvField::Kind::Plain
            ? CsvKind::Text
            : CsvKind::Empty;
    // A non-empty text proves that field i exists, so it can be indexed here.
    if (records_[r].fields[i].kind == CsvField::Kind::Plain
        && csvNumber(text, dialect_.decimalMark, dialect_.thousands, v))
        return v.type == ValueType::Integer ? CsvKind::Integer : CsvKind::Real;
    return CsvKind::Text;
}

std::vector<CsvRecord> csvRecordsOf(const CsvScanner& scanner, const CsvDialect& dialect,
                                    std::size_t from, std::size_t most, bool cut)
{
    std::vector<CsvRecord> records;
    const std::size_t n = scanner.data().size();
    std::size_t at = from;
    while (records.size() < most) {
        while (at < n && scanner.emptyLineAt(at))
            at += scanner.emptyLineAt(at);
        if (at >= n)
            break;
        CsvRecord record;
        csvSplit(scanner, dialect, at, record);
        // Such a record is dropped even if it is whole, since nothing here tells it from one cut
        // short.
        if (cut && record.next >= n)
            break;
        at = record.next;
        if (record.fields.empty()) // a line of blanks in a file of blank-separated columns
            continue;
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace engine::files
