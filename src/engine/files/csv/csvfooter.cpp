#include "engine/files/csv/csvfooter.h"

#include "engine/files/text/codepage.h"

#include "engine/files/csv/csvnumber.h"
#include "engine/files/csv/csvsample.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace engine::files {

namespace {

constexpr std::size_t footerRecords = 5;
constexpr std::size_t tailBytes = 64 * 1024;

// Words that start a totals line, in lower case, in UTF-8 and in CP1251.
constexpr std::string_view totalsWords[] = {
    "total", "totals", "grand total", "sum", "gesamt", "insgesamt", "summe", "totaal", "totale",
    "suma", "razem", "итого", "всего", "итог",
    "\xE8\xF2\xEE\xE3\xEE", "\xE2\xF1\xE5\xE3\xEE", "\xE8\xF2\xEE\xE3",
};

// Lower case of ASCII and of Cyrillic capitals in UTF-8 or CP1251, enough
// to match totalsWords.
std::string lowered(std::string_view text)
{
    std::string s(text);
    const bool utf8 = CodePage::isUtf8(text);
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 'A' && c <= 'Z') {
            s[i] = static_cast<char>(c + 32);
        } else if (utf8 && c == 0xD0 && i + 1 < s.size()) { // А..Я is D0 90 to D0 AF
            const auto d = static_cast<unsigned char>(s[i + 1]);
            if (d >= 0x90 && d <= 0x9F) {
                s[i + 1] = static_cast<char>(d + 0x20);
            } else if (d >= 0xA0 && d <= 0xAF) {
                s[i] = '\xD1';
                s[i + 1] = static_cast<char>(d - 0x20);
            }
            ++i;
        } else if (!utf8 && c >= 0xC0 && c <= 0xDF) { // CP1251 А..Я
            s[i] = static_cast<char>(c + 0x20);
        }
    }
    return s;
}

bool isLetter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80;
}

bool isTotalsWord(std::string_view text)
{
    const std::string s = lowered(text);
    for (const std::string_view word : totalsWords)
        if (s.starts_with(word)
            && (s.size() == word.size() || !isLetter(static_cast<unsigned char>(s[word.size()]))))
            return true;
    return false;
}

// Whether record r is a short line below the table: one line of at most
// half the table's fields that starts with a text (a total, a footnote),
// not a short record of data.
bool isShortLine(const CsvSample& sample, std::size_t r, std::size_t width)
{
    const CsvRecord& record = sample.records()[r];
    if (record.fields.size() * 2 > width || record.innerBreaks
        || record.fields[0].kind != CsvField::Kind::Plain)
        return false;
    std::string buffer;
    const std::string_view first = sample.value(r, 0, buffer);
    Value v;
    return !first.empty() && !csvNumber(first, '.', v) && !csvNumber(first, ',', v);
}

// Whether record r starts with a totals word, the rest numbers or empty.
bool isTotalsLine(const CsvSample& sample, std::size_t r)
{
    const std::size_t width = sample.records()[r].fields.size();
    std::size_t i = 0;
    std::string buffer;
    while (i < width && sample.value(r, i, buffer).empty())
        ++i;
    if (i >= width || !isTotalsWord(sample.value(r, i, buffer)))
        return false;
    std::size_t numbers = 0;
    Value v;
    for (++i; i < width; ++i) {
        const CsvKind kind = sample.kind(r, i, v);
        if (kind == CsvKind::Text)
            return false;
        numbers += kind != CsvKind::Empty;
    }
    return numbers > 0;
}

// The decimals of a number's text.
int decimalsOf(std::string_view text, char mark)
{
    const std::size_t at = text.find(mark);
    return at == std::string_view::npos ? 0 : static_cast<int>(text.size() - at - 1);
}

// Whether record r leaves blank a column that every record [from, r) fills
// (the key or name of a record, which a totals line has none of).
bool leavesKeyBlank(const CsvSample& sample, std::size_t from, std::size_t r)
{
    std::string buffer;
    for (std::size_t i = 0; i < sample.records()[r].fields.size(); ++i) {
        if (!sample.value(r, i, buffer).empty())
            continue;
        std::size_t k = from;
        while (k < r && !sample.value(k, i, buffer).empty())
            ++k;
        if (k == r)
            return true;
    }
    return false;
}

// Whether each number of record r is the sum of its column over the records
// [from, r), within the column's decimals, and r leaves a key blank; three
// records at least.
bool isSumLine(const CsvSample& sample, std::size_t from, std::size_t r)
{
    if (r < from + 3 || !leavesKeyBlank(sample, from, r))
        return false;
    const char mark = sample.dialect().decimalMark;
    std::size_t sums = 0;
    std::string buffer;
    Value v;
    for (std::size_t i = 0; i < sample.records()[r].fields.size(); ++i) {
        const CsvKind kind = sample.kind(r, i, v);
        if (kind != CsvKind::Integer && kind != CsvKind::Real)
            continue;
        const double total = kind == CsvKind::Integer ? static_cast<double>(v.integer) : v.real;
        int decimals = decimalsOf(sample.value(r, i, buffer), mark);
        double sum = 0;
        std::size_t terms = 0;
        for (std::size_t k = from; k < r; ++k) {
            const CsvKind above = sample.kind(k, i, v);
            if (above != CsvKind::Integer && above != CsvKind::Real)
                continue;
            sum += above == CsvKind::Integer ? static_cast<double>(v.integer) : v.real;
            decimals = std::max(decimals, decimalsOf(sample.value(k, i, buffer), mark));
            ++terms;
        }
        if (terms < 2 || std::fabs(sum - total) > 0.5 * std::pow(10.0, -decimals) + 1e-9 * std::fabs(total))
            return false;
        ++sums;
    }
    return sums > 0;
}

} // namespace

CsvFooter csvFooterOf(std::string_view data, const CsvDialect& dialect, std::size_t width,
                      std::size_t tableBegin, std::size_t headerLines, std::optional<int> fixed)
{
    CsvFooter footer{data.size(), false};
    if (width < 2 && !fixed)
        return footer;
    const CsvScanner scanner(data, dialect);
    std::size_t from = tableBegin;
    const bool whole = data.size() <= tableBegin + tailBytes;
    if (!whole) {
        const std::size_t tail = data.size() - tailBytes;
        const void* feed = std::memchr(data.data() + tail, '\n', tailBytes);
        if (!feed)
            return footer;
        from = static_cast<std::size_t>(static_cast<const char*>(feed) - data.data()) + 1;
    }
    const CsvSample sample(scanner, dialect,
                           csvRecordsOf(scanner, dialect, from, static_cast<std::size_t>(-1), false));
    const std::size_t n = sample.size();
    const std::size_t dataFrom = whole ? headerLines : 0;
    std::size_t run = 0;
    if (fixed) {
        run = std::min<std::size_t>(static_cast<std::size_t>(*fixed), n > dataFrom ? n - dataFrom : 0);
    } else {
        std::size_t shortLines = 0;
        while (run < footerRecords && run + dataFrom + 1 < n) {
            const std::size_t r = n - 1 - run;
            if (isShortLine(sample, r, width))
                ++shortLines;
            else if (isTotalsLine(sample, r) || (whole && isSumLine(sample, dataFrom, r)))
                footer.totals = true;
            else
                break;
            ++run;
        }
        if (shortLines == footerRecords) // five short lines are records of the table
            run = 0;
    }
    if (run == 0) {
        footer.totals = false;
        return footer;
    }
    // Blank lines above the footer stay with it.
    footer.start = n - run > 0 ? sample.records()[n - run - 1].next : sample.records()[0].begin;
    return footer;
}

} // namespace engine::files
