#include "engine/files/csv/csvsniffer.h"

#include "engine/files/csv/csvnumber.h"
#include "engine/files/csv/csvscanner.h"

#include "engine/error.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace engine::files {

namespace {

constexpr std::size_t sampleBytes = 64 * 1024;
constexpr std::size_t sampleRecords = 2000;
constexpr std::size_t footerRecords = 5;

// The records that start at `from` or after in the scanner's data, up to
// `most`; when the data is a cut sample of the file, a record that reaches
// its end may be cut short and is left out.
std::vector<CsvRecord> recordsOf(const CsvScanner& scanner, std::size_t from, std::size_t most,
                                 bool cut)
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
        scanner.parse(at, record);
        if (cut && record.next >= n)
            break;
        at = record.next;
        records.push_back(std::move(record));
    }
    return records;
}

// The field count most records have (the larger one on a tie).
std::size_t modalWidth(const std::vector<CsvRecord>& records)
{
    std::map<std::size_t, std::size_t> counts;
    for (const CsvRecord& r : records)
        ++counts[r.fields.size()];
    std::size_t best = 0;
    std::size_t most = 0;
    for (const auto& [width, count] : counts)
        if (count >= most) {
            best = width;
            most = count;
        }
    return best;
}

struct Trial {
    CsvDialect dialect;
    std::size_t width = 0;
    double consistency = 0; // the share of records of the modal width
    std::size_t records = 0;
    std::size_t quotedFields = 0;
    int order = 0;          // the lower, the more common the delimiter
};

// Whether the trial splits most records alike into more than one field.
bool splits(const Trial& t)
{
    return t.width >= 2 && t.consistency >= 0.5;
}

// Whether a is a better reading than b of the sample with the same delimiter.
bool betterQuote(const Trial& a, const Trial& b)
{
    if (a.consistency != b.consistency)
        return a.consistency > b.consistency;
    if (a.records != b.records) // quotes that would join lines are more likely stray
        return a.records > b.records;
    return a.quotedFields > b.quotedFields;
}

// Whether a is a better reading of the sample than b.
bool better(const Trial& a, const Trial& b)
{
    if (splits(a) != splits(b))
        return splits(a);
    if (a.consistency != b.consistency)
        return a.consistency > b.consistency;
    if (a.width != b.width)
        return a.width > b.width;
    if (a.records != b.records) // quotes that would join lines are more likely stray
        return a.records > b.records;
    if (a.quotedFields != b.quotedFields)
        return a.quotedFields > b.quotedFields;
    return a.order < b.order;
}

Trial tryDialect(std::string_view sample, bool cut, const CsvDialect& dialect, int order)
{
    const CsvScanner scanner(sample, dialect);
    const std::vector<CsvRecord> records = recordsOf(scanner, 0, sampleRecords, cut);
    Trial t{dialect, modalWidth(records), 0, records.size(), 0, order};
    std::size_t modal = 0;
    for (const CsvRecord& r : records) {
        modal += r.fields.size() == t.width;
        for (const CsvField& f : r.fields)
            t.quotedFields += f.kind == CsvField::Kind::Quoted;
    }
    t.consistency = records.empty() ? 0 : static_cast<double>(modal) / records.size();
    return t;
}

bool isLineEdge(std::string_view s, std::size_t at, char delimiter)
{
    return at >= s.size() || s[at] == delimiter || s[at] == '\n' || s[at] == '\r';
}

// Whether quotes inside quoted fields of the sample are escaped with a
// backslash rather than doubled.
bool usesBackslash(std::string_view sample, const CsvDialect& dialect)
{
    const char q = dialect.quote;
    std::size_t slashed = 0;
    std::size_t doubled = 0;
    for (std::size_t i = 1; i + 1 < sample.size(); ++i) {
        if (sample[i] != q)
            continue;
        if (sample[i - 1] == '\\')
            ++slashed;
        else if (sample[i + 1] == q && !isLineEdge(sample, i + 2, dialect.delimiter)
                 && !(i >= 1 && (sample[i - 1] == dialect.delimiter || sample[i - 1] == '\n')))
            ++doubled;
    }
    return slashed > 0 && doubled == 0;
}

std::string_view valueOf(const CsvScanner& scanner, const CsvRecord& r, std::size_t i,
                         std::string& buffer)
{
    return i < r.fields.size() ? scanner.value(r.fields[i], buffer) : std::string_view();
}

char decimalMarkOf(const CsvScanner& scanner, const std::vector<CsvRecord>& records,
                   std::size_t from)
{
    std::size_t points = 0;
    std::size_t commas = 0;
    std::string buffer;
    Value v;
    for (std::size_t r = from; r < records.size(); ++r)
        for (std::size_t i = 0; i < records[r].fields.size(); ++i) {
            const std::string_view text = valueOf(scanner, records[r], i, buffer);
            if (text.find('.') != std::string_view::npos && csvNumber(text, '.', v))
                ++points;
            else if (text.find(',') != std::string_view::npos && csvNumber(text, ',', v))
                ++commas;
        }
    return commas > points ? ',' : '.';
}

// Whether the first record names the columns: it holds no unquoted number, and
// either a column below it holds numbers, or (a table of texts) it names
// each column, none twice.
bool hasHeader(const CsvScanner& scanner, const std::vector<CsvRecord>& records,
               std::size_t first, char mark)
{
    const CsvRecord& head = records[first];
    std::string buffer;
    Value v;
    std::set<std::string> names;
    bool namesAll = true;
    for (std::size_t i = 0; i < head.fields.size(); ++i) {
        const std::string name(valueOf(scanner, head, i, buffer));
        if (head.fields[i].kind == CsvField::Kind::Plain && csvNumber(name, mark, v))
            return false; // a quoted "2023" can name a column
        namesAll = namesAll && !name.empty() && names.insert(name).second;
    }
    if (first + 1 >= records.size())
        return true; // a lone record of texts names the columns of an empty table
    for (std::size_t i = 0; i < head.fields.size(); ++i) {
        std::size_t numbers = 0;
        std::size_t filled = 0;
        for (std::size_t r = first + 1; r < records.size(); ++r) {
            const std::string_view text = valueOf(scanner, records[r], i, buffer);
            filled += !text.empty();
            numbers += csvNumber(text, mark, v);
        }
        if (filled && numbers * 2 >= filled)
            return true;
    }
    return namesAll;
}

// Whether a record can be a line below the table: one line of at most half
// the table's fields that starts with a text (a total, a footnote), not a
// short record of data.
bool isFooterLine(const CsvScanner& scanner, const CsvRecord& r, std::size_t width)
{
    if (r.fields.size() * 2 > width || r.innerBreaks || r.fields[0].kind != CsvField::Kind::Plain)
        return false;
    std::string buffer;
    const std::string_view first = scanner.value(r.fields[0], buffer);
    Value v;
    return !first.empty() && !csvNumber(first, '.', v) && !csvNumber(first, ',', v);
}

// Where the lines below the table start: a short run of footer lines at the
// end of the file.
std::size_t footerStart(std::string_view data, const CsvDialect& dialect, std::size_t width,
                        std::size_t tableBegin)
{
    if (width < 2)
        return data.size();
    const CsvScanner scanner(data, dialect);
    std::size_t from = tableBegin;
    if (data.size() > tableBegin + sampleBytes) {
        const std::size_t tail = data.size() - sampleBytes;
        const void* feed = std::memchr(data.data() + tail, '\n', sampleBytes);
        if (!feed)
            return data.size();
        from = static_cast<std::size_t>(static_cast<const char*>(feed) - data.data()) + 1;
    }
    const std::vector<CsvRecord> records =
        recordsOf(scanner, from, static_cast<std::size_t>(-1), false);
    std::size_t run = 0;
    while (run < records.size() && run < footerRecords
           && isFooterLine(scanner, records[records.size() - 1 - run], width))
        ++run;
    if (run == 0 || run == records.size() || run == footerRecords)
        return data.size();
    return records[records.size() - run - 1].next; // blank lines above it stay with it
}

// Whether text is a numeral written as no number is: a leading zero or a plus.
bool isCode(std::string_view text)
{
    std::size_t i = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    const bool plus = i == 1 && text[0] == '+';
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return false;
    return plus || (text[i] == '0' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9');
}

std::vector<bool> codeColumnsOf(const CsvScanner& scanner, const std::vector<CsvRecord>& records,
                                std::size_t from, std::size_t columns)
{
    std::vector<bool> codes(columns, false);
    std::string buffer;
    for (std::size_t r = from; r < records.size(); ++r)
        for (std::size_t i = 0; i < records[r].fields.size() && i < columns; ++i)
            if (!codes[i] && isCode(scanner.value(records[r].fields[i], buffer)))
                codes[i] = true;
    return codes;
}

[[noreturn]] void failNoTable(std::string_view data, std::size_t begin, const std::string& cannotRead)
{
    if (begin >= data.size())
        throw Error(cannotRead + "the file is empty, so it holds no table");
    throw Error(cannotRead + "the file holds only empty lines, so it holds no table");
}

} // namespace

CsvLayout sniffCsv(std::string_view data, std::size_t begin, const CsvOverride& fixed,
                   char fallbackDelimiter, const std::string& cannotRead)
{
    const std::string_view sample = data.substr(begin, sampleBytes);
    const bool cut = data.size() - begin > sample.size();
    std::vector<char> delimiters{',', ';', '\t', '|', '^', '~'};
    if (fixed.delimiter)
        delimiters = {*fixed.delimiter};
    std::vector<char> quotes{'"', '\'', 0};
    if (fixed.quote)
        quotes = {*fixed.quote};

    Trial best;
    for (std::size_t d = 0; d < delimiters.size(); ++d) {
        Trial bestQuote;
        for (std::size_t q = 0; q < quotes.size(); ++q) {
            CsvDialect dialect;
            dialect.delimiter = delimiters[d];
            dialect.quote = quotes[q];
            const Trial t = tryDialect(sample, cut, dialect, static_cast<int>(d));
            if (q == 0 || betterQuote(t, bestQuote))
                bestQuote = t;
        }
        if (d == 0 || better(bestQuote, best))
            best = bestQuote;
    }
    if (best.consistency == 0)
        failNoTable(data, begin, cannotRead);
    if (best.width < 2 && std::memchr(sample.data(), 0, sample.size()))
        throw Error(cannotRead + "it holds binary data (NUL bytes) and no delimited lines, so "
                                 "it holds no table");
    CsvDialect dialect = best.dialect;
    if (best.width < 2 && !fixed.delimiter)
        dialect.delimiter = fallbackDelimiter;
    if (fixed.backslashEscape)
        dialect.backslashEscape = *fixed.backslashEscape;
    else if (dialect.quote)
        dialect.backslashEscape = usesBackslash(sample, dialect);

    const CsvScanner scanner(sample, dialect);
    std::vector<CsvRecord> seen = recordsOf(scanner, 0, sampleRecords, cut);
    if (seen.empty()) // one record longer than the sample
        seen = recordsOf(CsvScanner(data.substr(begin), dialect), 0, 1, false);
    if (seen.empty())
        failNoTable(data, begin, cannotRead);
    const CsvScanner whole(data.substr(begin), dialect);
    const std::size_t width = modalWidth(seen);
    std::size_t first = 0;
    while (first < seen.size() && seen[first].fields.size() != width)
        ++first;

    CsvLayout layout;
    layout.tableBegin = begin + seen[first].begin;
    layout.tableLine =
        1 + std::count(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(layout.tableBegin), '\n');
    dialect.decimalMark = fixed.decimalMark ? *fixed.decimalMark : decimalMarkOf(whole, seen, first + 1);
    dialect.header = fixed.header ? *fixed.header : hasHeader(whole, seen, first, dialect.decimalMark);
    layout.dialect = dialect;
    layout.dataEnd = footerStart(data, dialect, width, layout.tableBegin);
    for (std::size_t r = first; r < seen.size() && begin + seen[r].begin < layout.dataEnd; ++r)
        layout.columns = std::max(layout.columns, seen[r].fields.size());
    layout.codeColumns = codeColumnsOf(whole, seen, first + (dialect.header ? 1 : 0), layout.columns);
    return layout;
}

} // namespace engine::files
