/*
 * Works out from sampled records how a file writes its numbers: the decimal mark, then the group
 * separator, then the style of each column. For the two marks, fields vote by being parsed with
 * csvNumber under one candidate after another. The later steps read the earlier answers from the
 * sample's dialect, so it must hold the decimal mark before csvThousandsOf runs, and both marks
 * before csvColumnStylesOf does.
 */
#include "engine/files/csv/csvstyle.h"

#include <array>

namespace engine::files {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether text holds the group separator `thousands` and nothing but digits,
// a minus, the decimal mark and separators: a number written with groups,
// whether in groups of three or not ("1 00", "12 3456").
bool writesGroups(std::string_view text, char mark, char thousands)
{
    bool separator = false;
    bool digit = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (const std::size_t n = csvGroupSeparatorAt(text, i, thousands)) {
            separator = true;
            // A separator can take several bytes, as a no-break space does in UTF-8; the loop's
            // own ++i steps over the last of them.
            i += n - 1;
        } else if (isDigit(text[i])) {
            digit = true;
        } else if (text[i] != mark && !(text[i] == '-' && i == 0)) {
            return false;
        }
    }
    return separator && digit;
}

} // namespace

char csvDecimalMarkOf(const CsvSample& sample, std::size_t from)
{
    std::size_t points = 0;
    std::size_t commas = 0;
    std::string buffer;
    Value v;
    constexpr std::array<char, 4> groups{0, ' ', csvNoBreakSpace, '\''};
    for (std::size_t r = from; r < sample.size(); ++r)
        for (std::size_t i = 0; i < sample.records()[r].fields.size(); ++i) {
            const std::string_view text = sample.value(r, i, buffer);
            const bool point = text.find('.') != std::string_view::npos;
            const bool comma = text.find(',') != std::string_view::npos;
            if (!point && !comma)
                continue;
            // The break lets a field vote once at most, however many separators it would parse
            // with.
            for (const char g : groups) {
                if (point && csvNumber(text, '.', g, v)) {
                    ++points;
                    break;
                }
                if (comma && csvNumber(text, ',', g, v)) {
                    ++commas;
                    break;
                }
            }
            // None of the separators above is a point or comma, so a field holding both marks is
            // tried here with one of them as the group separator.
            if (point && comma && csvNumber(text, '.', ',', v))
                ++points; // 1,234.50
            else if (point && comma && csvNumber(text, ',', '.', v))
                ++commas; // 1.234,50
        }
    // A tie, or a sample without any such number, gives the point.
    return commas > points ? ',' : '.';
}

char csvThousandsOf(const CsvSample& sample, std::size_t from)
{
    const CsvDialect& d = sample.dialect();
    const char mark = d.decimalMark;
    const std::array<char, 5> candidates{' ', csvNoBreakSpace, '\'', mark == '.' ? ',' : '.', 0};
    char best = 0;
    std::size_t bestFits = 0;
    std::string buffer;
    Value v;
    for (const char c : candidates) {
        if (!c || c == d.delimiter || (c == ' ' && d.blankRuns))
            continue;
        std::size_t fits = 0;
        std::size_t misfits = 0;
        for (std::size_t r = from; r < sample.size(); ++r)
            for (std::size_t i = 0; i < sample.records()[r].fields.size(); ++i) {
                const std::string_view text = sample.value(r, i, buffer);
                // A plain 1234 holds no separator, so it counts neither for nor against the
                // candidate.
                if (!writesGroups(text, mark, c))
                    continue;
                if (csvNumber(text, mark, c, v))
                    ++fits;
                else
                    ++misfits;
            }
        const bool markLike = c == ',' || c == '.';
        // A comma or point is easily something else, so one misfit rules it out: with a decimal
        // point, 1,234 fits but 12,3456 does not. The other separators only need more fits than
        // misfits.
        const bool taken = markLike ? fits > 0 && misfits == 0 : fits > misfits;
        // On equal fits the earlier candidate stays.
        if (taken && fits > bestFits) {
            best = c;
            bestFits = fits;
        }
    }
    return best;
}

std::vector<CsvNumberStyle> csvColumnStylesOf(const CsvSample& sample, std::size_t from,
                                              std::size_t to, std::size_t columns)
{
    const CsvDialect& d = sample.dialect();
    std::vector<CsvNumberStyle> styles(columns, CsvNumberStyle{d.decimalMark, d.thousands, -1});
    std::vector<int> decimals(columns, -1); // -1: no REAL yet; -2: REALs of different decimals
    std::string buffer;
    Value v;
    for (std::size_t r = from; r < to && r < sample.size(); ++r)
        for (std::size_t i = 0; i < columns && i < sample.records()[r].fields.size(); ++i) {
            const CsvKind kind = sample.kind(r, i, v);
            if (kind != CsvKind::Integer && kind != CsvKind::Real)
                continue;
            const std::string_view text = sample.value(r, i, buffer);
            const std::size_t mark = text.find(d.decimalMark);
            const std::size_t wholeEnd = mark == std::string_view::npos ? text.size() : mark;
            // The minus is not counted as a digit, so -123 proves nothing, while a single 1234
            // turns grouping off for the whole column.
            if (d.thousands && wholeEnd - (text[0] == '-') >= 4 && !writesGroups(text, d.decimalMark, d.thousands))
                styles[i].thousands = 0; // writes 1234 as it is
            if (kind == CsvKind::Real) {
                const int n = static_cast<int>(text.size() - mark - 1);
                // 89.90 sets 2; a later 1.5 gives 1 and turns the entry to -2, which no count
                // equals, so it stays there and ends as -1 below.
                decimals[i] = decimals[i] == -1 || decimals[i] == n ? n : -2;
            }
        }
    for (std::size_t i = 0; i < columns; ++i)
        styles[i].decimals = decimals[i] > 0 ? decimals[i] : -1;
    return styles;
}

} // namespace engine::files
