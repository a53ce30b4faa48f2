/*
 * Works out how a CSV file is written from a sample at its start and returns a CsvLayout, or
 * throws an Error that says why it finds no table. The sample is split once for each delimiter and
 * quote to be tried, and the readings compete mainly on how evenly they cut it into fields. The
 * winner's dialect is then completed in a fixed order: escapes, a second split into records,
 * number notation, header, footer, and last the columns' codes, types and styles, which need the
 * table's bounds. A delimiter, quote, escape or number mark fixed by the caller replaces the
 * guess.
 */
#include "engine/files/csv/csvsniffer.h"
#include "engine/files/csv/csvcolumntypes.h"

#include "engine/files/csv/csvfooter.h"
#include "engine/files/csv/csvheader.h"
#include "engine/files/csv/csvsample.h"
#include "engine/files/csv/csvscanner.h"
#include "engine/files/csv/csvstyle.h"

#include "engine/error.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace engine::files {

namespace {

constexpr std::size_t sampleRecords = 2000;

// The field count most records have (the larger one on a tie).
std::size_t modalWidth(const std::vector<CsvRecord>& records)
{
    std::map<std::size_t, std::size_t> counts;
    for (const CsvRecord& r : records)
        ++counts[r.fields.size()];
    std::size_t best = 0;
    std::size_t most = 0;
    // The map runs from the narrowest width up, so >= lets the larger width win a tie: five
    // records of 3 fields and five of 4 give 4. Without records the result is 0.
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
    // With widths 3, 3, 2 and 1 the modal width is 3 and the consistency 0.5, which just passes.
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
    // This test comes first because a delimiter that never occurs gives one field in every record,
    // a consistency of 1.0, and would otherwise beat a real split with a few odd lines.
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
    // The order is the delimiter's place in the list tried, so it decides only when the sample
    // itself gives no reason to prefer either.
    return a.order < b.order;
}

Trial tryDialect(std::string_view sample, bool cut, const CsvDialect& dialect, int order)
{
    const CsvScanner scanner(sample, dialect);
    const std::vector<CsvRecord> records = csvRecordsOf(scanner, dialect, 0, sampleRecords, cut);
    Trial t{dialect, modalWidth(records), 0, records.size(), 0, order};
    std::size_t modal = 0;
    for (const CsvRecord& r : records) {
        modal += r.fields.size() == t.width;
        // Only fields quoted with nothing to undo count as evidence for the quote; escaped ones,
        // which include text after a closing quote and a quote left open, do not.
        for (const CsvField& f : r.fields)
            t.quotedFields += f.kind == CsvField::Kind::Quoted;
    }
    // Widths 3, 3, 3 and 2 give 0.75. With records it is above 0, as the modal width is that of at
    // least one of them, so sniffCsv() can take 0 to mean that no record was found.
    t.consistency = records.empty() ? 0 : static_cast<double>(modal) / records.size();
    return t;
}

// The best reading of the sample with one of the delimiters.
Trial bestTrial(std::string_view sample, bool cut, const std::vector<char>& delimiters,
                const std::vector<char>& quotes, bool blankRuns)
{
    Trial best;
    for (std::size_t d = 0; d < delimiters.size(); ++d) {
        Trial bestQuote;
        for (std::size_t q = 0; q < quotes.size(); ++q) {
            CsvDialect dialect;
            dialect.delimiter = delimiters[d];
            dialect.quote = quotes[q];
            dialect.blankRuns = blankRuns;
            const Trial t = tryDialect(sample, cut, dialect, static_cast<int>(d));
            // The first trial is taken whatever its scores; a later one must be strictly better,
            // so on a full tie the quote listed first stays.
            if (q == 0 || betterQuote(t, bestQuote))
                bestQuote = t;
        }
        if (d == 0 || better(bestQuote, best))
            best = bestQuote;
    }
    return best;
}

bool isLineEdge(std::string_view s, std::size_t at, char delimiter)
{
    // A position past the end counts as an edge, so callers may look ahead without a check of
    // their own.
    return at >= s.size() || s[at] == delimiter || s[at] == '\n' || s[at] == '\r';
}

// Whether quotes inside quoted fields of the sample are escaped with a
// backslash rather than doubled.
bool usesBackslash(std::string_view sample, const CsvDialect& dialect)
{
    const char q = dialect.quote;
    std::size_t slashed = 0;
    std::size_t doubled = 0;
    // The first and last bytes are left out so that both neighbours of a quote can be read.
    for (std::size_t i = 1; i + 1 < sample.size(); ++i) {
        if (sample[i] != q)
            continue;
        // In "a ""b" the first inner quote counts as doubled, as a quote and then b follow it. The
        // opening quote of an empty field (,"",) does not: it stands after a delimiter and its
        // pair ends at one.
        if (sample[i - 1] == '\\')
            ++slashed;
        else if (sample[i + 1] == q && !isLineEdge(sample, i + 2, dialect.delimiter)
                 && !(i >= 1 && (sample[i - 1] == dialect.delimiter || sample[i - 1] == '\n')))
            ++doubled;
    }
    // A single doubled quote is enough to decide against backslashes.
    return slashed > 0 && doubled == 0;
}

// Whether nearly every field after a delimiter starts with a blank (`a, b, c`).
bool blankAfterDelimiter(const CsvScanner& scanner, const std::vector<CsvRecord>& records)
{
    std::size_t fields = 0;
    std::size_t blank = 0;
    const std::string_view data = scanner.data();
    for (const CsvRecord& r : records)
        for (std::size_t i = 1; i < r.fields.size(); ++i) {
            const CsvField& f = r.fields[i];
            if (f.begin == f.end)
                continue;
            ++fields;
            blank += data[f.begin] == ' ';
        }
    // Of 20 non-empty fields, 18 must start with a blank; 17 are too few. A lone field proves
    // nothing, so at least two are needed.
    return fields >= 2 && blank * 10 >= fields * 9;
}

// Whether text is a numeral written as no number is: a leading zero or a plus.
bool isCode(std::string_view text)
{
    std::size_t i = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    const bool plus = i == 1 && text[0] == '+';
    if (i >= text.size() || text[i] < '0' || text[i] > '9')
        return false;
    // 007, -012 and +49 are codes; 0, 0.5 and -5 are not. Only the start is looked at, so 007a is
    // one as well.
    return plus || (text[i] == '0' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9');
}

std::vector<bool> codeColumnsOf(const CsvSample& sample, std::size_t from, std::size_t to,
                                std::size_t columns)
{
    std::vector<bool> codes(columns, false);
    std::string buffer;
    // One code is enough to mark a column, and its values are not read again after that. The
    // caller must keep `to` within the sample's records.
    for (std::size_t r = from; r < to; ++r)
        for (std::size_t i = 0; i < sample.records()[r].fields.size() && i < columns; ++i)
            if (!codes[i] && isCode(sample.value(r, i, buffer)))
                codes[i] = true;
    return codes;
}

// Refuses text in UTF-16 or UTF-32, which no delimiter of ours splits.
void refuseWideText(std::string_view data, std::size_t begin, const std::string& cannotRead)
{
    // `begin` may equal the data's size, but not exceed it, or substr() throws std::out_of_range.
    const std::string_view head = data.substr(begin, 4);
    const auto bom = [&](std::string_view mark) { return head.substr(0, mark.size()) == mark; };
    const std::string saveAs = "; Tarnwick reads CSV files in UTF-8 or a one-byte code page, so "
                               "save it as UTF-8";
    // UTF-32 must be tested before UTF-16, as its little-endian mark starts with the UTF-16 one.
    // The explicit length 4 keeps the NULs in the marks, where a plain literal would end.
    if (bom(std::string_view("\xFF\xFE\0\0", 4)) || bom(std::string_view("\0\0\xFE\xFF", 4)))
        throw Error(cannotRead + "the file is UTF-32 text (it starts with a UTF-32 byte order mark)"
                    + saveAs);
    if (bom("\xFF\xFE") || bom("\xFE\xFF"))
        throw Error(cannotRead + "the file is UTF-16 text (it starts with a UTF-16 byte order mark)"
                    + saveAs);
    // Without a mark: ASCII in UTF-16 has a NUL in every other byte, the others not.
    const std::string_view sample = data.substr(begin, 4096);
    std::size_t zeros[2] = {0, 0};
    for (std::size_t i = 0; i < sample.size(); ++i)
        zeros[i % 2] += sample[i] == '\0';
    const std::size_t half = sample.size() / 2;
    // Both byte orders are tried: ASCII has its NULs at odd places in little-endian text, at even
    // ones in big-endian. In 4096 bytes, one half of 2048 needs at least 1844 NULs and the other
    // may hold at most 204.
    for (int odd = 0; odd < 2; ++odd)
        if (half >= 4 && zeros[odd] * 10 >= half * 9 && zeros[1 - odd] * 10 <= half)
            throw Error(cannotRead + "the file looks like UTF-16 text without a byte order mark "
                                     "(every other byte is NUL)" + saveAs);
}

[[noreturn]] void failNoRecord(std::string_view data, std::size_t begin, std::string_view sample,
                               bool cut, const std::string& cannotRead)
{
    // Tested first, so the search for NULs below has bytes to look at.
    if (begin >= data.size())
        throw Error(cannotRead + "the file is empty, so it holds no table");
    if (std::memchr(sample.data(), 0, sample.size()))
        throw Error(cannotRead + "it holds binary data (NUL bytes) and no delimited lines, so "
                                 "it holds no table");
    if (cut)
        throw Error(cannotRead + "its first line is longer than "
                    + std::to_string(csvSampleBytes / 1024)
                    + " KB, the most Tarnwick reads to find a file's delimiter and header");
    throw Error(cannotRead + "the file holds only empty lines, so it holds no table");
}

} // namespace

CsvLayout sniffCsv(std::string_view data, std::size_t begin, const CsvOverride& fixed,
                   char fallbackDelimiter, const std::string& cannotRead)
{
    refuseWideText(data, begin, cannotRead);
    const std::string_view sample = data.substr(begin, csvSampleBytes);
    const bool cut = data.size() - begin > sample.size();
    // The quote 0 stands for a file without quoting.
    std::vector<char> quotes{'"', '\'', 0};
    if (fixed.quote)
        quotes = {*fixed.quote};
    Trial best;
    if (fixed.delimiter) {
        best = bestTrial(sample, cut, {*fixed.delimiter}, quotes, *fixed.delimiter == ' ');
    } else {
        best = bestTrial(sample, cut, {',', ';', '\t', '|', '^', '~'}, quotes, false);
        // Blanks are tried only when no other delimiter splits the sample, since values often hold
        // them: records like `a b,c d` have two fields by comma but three by blank, and the wider
        // reading would win.
        if (!splits(best)) { // aligned columns
            const Trial blanks = bestTrial(sample, cut, {' '}, quotes, true);
            if (splits(blanks))
                best = blanks;
        }
    }
    if (best.consistency == 0)
        failNoRecord(data, begin, sample, cut, cannotRead);
    if (best.width < 2 && std::memchr(sample.data(), 0, sample.size()))
        throw Error(cannotRead + "it holds binary data (NUL bytes) and no delimited lines, so "
                                 "it holds no table");
    CsvDialect dialect = best.dialect;
    // With a single column no delimiter has proved itself, so the one that won its trial means
    // nothing and the caller's fallback is used.
    if (best.width < 2 && !fixed.delimiter)
        dialect.delimiter = fallbackDelimiter;
    if (fixed.backslashEscape)
        dialect.backslashEscape = *fixed.backslashEscape;
    else if (dialect.quote)
        dialect.backslashEscape = usesBackslash(sample, dialect);

    // The scanner copies delimiter, quote and escape when it is made, so these must be settled by
    // now. The sample is split anew because they may differ from the winning trial's.
    const CsvScanner scanner(sample, dialect);
    std::vector<CsvRecord> seen = csvRecordsOf(scanner, dialect, 0, sampleRecords, cut);
    if (seen.empty())
        failNoRecord(data, begin, sample, cut, cannotRead);
    if (dialect.delimiter != ' ' && dialect.delimiter != '\t')
        dialect.blankAfterDelimiter = blankAfterDelimiter(scanner, seen);
    const std::size_t width = modalWidth(seen);
    std::size_t first = 0;
    // Lines above the first record of the modal width, such as a title, are passed over. The
    // search always finds one, as `seen` is not empty and the width comes from it.
    while (first < seen.size() && seen[first].fields.size() != width)
        ++first;
    // The sample keeps a reference to `dialect`, not a copy, so the marks set below change how it
    // reads values from then on; `dialect` and `scanner` must outlive it.
    const CsvSample records(scanner, dialect, std::move(seen));

    // The numbers' notation, from the records below the first of the table.
    dialect.decimalMark = fixed.decimalMark ? *fixed.decimalMark : csvDecimalMarkOf(records, first + 1);
    // The decimal mark is already in the dialect the sample refers to, so this step must stay
    // after it, and both before the header is looked for.
    dialect.thousands = fixed.thousands ? *fixed.thousands : csvThousandsOf(records, first + 1);
    const CsvHeaderGuess header = csvHeaderOf(records, first, fixed.header);
    dialect.header = header.lines > 0;

    CsvLayout layout;
    layout.dialect = dialect;
    layout.headerLines = header.lines;
    layout.descriptionSkipped = header.description;
    // Record offsets count from the start of the sample, so `begin` is added to get a place in the
    // file: with `begin` 3, a record at 40 starts at byte 43.
    layout.tableBegin = begin + records.records()[header.first].begin;
    layout.tableLine =
        1 + std::count(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(layout.tableBegin), '\n');
    // The footer is looked for in the whole data, so its start may lie beyond the sample; the loop
    // below therefore stops at whichever ends first.
    const CsvFooter footer =
        csvFooterOf(data, dialect, width, layout.tableBegin, header.lines, fixed.footer);
    layout.dataEnd = footer.start;
    layout.totalsSkipped = footer.totals;
    std::size_t end = header.first;
    // The widest record sets the column count, not the modal width: records of 3, 3 and 5 fields
    // give at least 5 columns. `end` is left just past the last sampled record of the table.
    while (end < records.size() && begin + records.records()[end].begin < layout.dataEnd)
        layout.columns = std::max(layout.columns, records.records()[end++].fields.size());
    // If the header takes up all the sampled records, this gives an empty range instead of one
    // that starts after its end.
    const std::size_t dataFrom = std::min(header.first + header.lines, end);
    // The code columns come before the types, which take them as input.
    layout.codeColumns = codeColumnsOf(records, dataFrom, end, layout.columns);
    layout.types = csvColumnTypesOf(records, dataFrom, end, layout.codeColumns);
    layout.styles = csvColumnStylesOf(records, dataFrom, end, layout.columns);
    return layout;
}

} // namespace engine::files
