#include "engine/files/csv/csvheader.h"

#include <set>
#include <string>

namespace engine::files {

namespace {

// What the values below record r in column i are.
struct ColumnBelow {
    std::size_t filled = 0;
    std::size_t integers = 0;
    std::size_t reals = 0;

    bool numeric() const { return filled && (integers + reals) * 2 >= filled; }
};

// Enough records below a line to tell names from data.
constexpr std::size_t recordsBelow = 200;

ColumnBelow below(const CsvSample& sample, std::size_t r, std::size_t i)
{
    ColumnBelow c;
    Value v;
    for (std::size_t k = r + 1; k < sample.size() && k <= r + recordsBelow; ++k) {
        const CsvKind kind = sample.kind(k, i, v);
        c.filled += kind != CsvKind::Empty;
        c.integers += kind == CsvKind::Integer;
        c.reals += kind == CsvKind::Real;
    }
    return c;
}

// Whether field i of record r is a number that no name is: anything but a
// year (an integer of 1000 to 2999) over a column of reals or empty fields.
bool holdsData(const CsvSample& sample, std::size_t r, std::size_t i)
{
    Value v;
    const CsvKind kind = sample.kind(r, i, v);
    if (kind != CsvKind::Integer && kind != CsvKind::Real)
        return false;
    if (kind == CsvKind::Real || v.integer < 1000 || v.integer > 2999)
        return true;
    const ColumnBelow c = below(sample, r, i);
    return c.integers > 0 || c.filled > c.reals;
}

bool holdsAnyData(const CsvSample& sample, std::size_t r)
{
    for (std::size_t i = 0; i < sample.records()[r].fields.size(); ++i)
        if (holdsData(sample, r, i))
            return true;
    return false;
}

enum class Names { No, OverNumbers, Distinct };

Names namesColumns(const CsvSample& sample, std::size_t r)
{
    if (holdsAnyData(sample, r))
        return Names::No;
    std::string buffer;
    std::set<std::string> names;
    bool distinct = true;
    const std::size_t width = sample.records()[r].fields.size();
    for (std::size_t i = 0; i < width; ++i) {
        const std::string name(sample.value(r, i, buffer));
        distinct = distinct && !name.empty() && names.insert(name).second;
    }
    if (r + 1 >= sample.size())
        return Names::Distinct; // a lone record of texts names the columns of an empty table
    Value v;
    for (std::size_t i = 0; i < width; ++i)
        if (sample.kind(r, i, v) != CsvKind::Empty && below(sample, r, i).numeric())
            return Names::OverNumbers;
    return distinct ? Names::Distinct : Names::No;
}

// Whether record r holds numbers, and texts over columns of numbers.
bool describes(const CsvSample& sample, std::size_t r)
{
    if (r + 2 >= sample.size() || !holdsAnyData(sample, r))
        return false;
    Value v;
    for (std::size_t i = 0; i < sample.records()[r].fields.size(); ++i)
        if (sample.kind(r, i, v) == CsvKind::Text && below(sample, r, i).numeric())
            return true;
    return false;
}

// Whether record r can be a line of group titles: some fields blank, some not.
bool titlesGroups(const CsvSample& sample, std::size_t r)
{
    std::size_t blank = 0;
    std::string buffer;
    const std::size_t width = sample.records()[r].fields.size();
    for (std::size_t i = 0; i < width; ++i)
        blank += sample.value(r, i, buffer).empty();
    return blank > 0 && blank < width;
}

} // namespace

CsvHeaderGuess csvHeaderOf(const CsvSample& sample, std::size_t first, std::optional<bool> fixed)
{
    CsvHeaderGuess guess;
    guess.first = first;
    if (fixed) {
        guess.lines = *fixed ? 1 : 0;
        return guess;
    }
    if (describes(sample, first)) {
        guess.description = true;
        ++guess.first;
    }
    const std::size_t top = guess.first;
    if (namesColumns(sample, top) == Names::No)
        return guess;
    guess.lines = 1;
    while (guess.lines < 3 && top + guess.lines < sample.size() && titlesGroups(sample, top + guess.lines - 1)
           && namesColumns(sample, top + guess.lines) == Names::OverNumbers)
        ++guess.lines;
    return guess;
}

} // namespace engine::files
