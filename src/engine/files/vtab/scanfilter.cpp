#include "engine/files/vtab/scanfilter.h"

#include "engine/files/text/codepage.h"
#include "engine/sql/foldedtext.h"

#include <algorithm>
#include <optional>

namespace engine::files {

namespace {

// Patterns longer than this are left to SQLite, whose LIKE refuses a
// pattern over its limit (50,000 bytes unless lowered) with an error that
// a skipped record would hide.
constexpr std::size_t longestLikePattern = 1000;

bool hasNumericAffinity(SqlType type)
{
    return type == SqlType::Numeric || type == SqlType::Integer || type == SqlType::Real;
}

// -1, 0 or 1 as a is less than, equal to or greater than b; nullopt where
// a double cannot tell (an integer beyond 2^53, or NaN).
std::optional<int> compareNumbers(const Value& a, int type, std::int64_t integer, double real)
{
    if (a.type == ValueType::Integer && type == SQLITE_INTEGER)
        return (a.integer > integer) - (a.integer < integer);
    constexpr std::int64_t exact = std::int64_t{1} << 53;
    const auto exactly = [&](std::int64_t i) { return i > -exact && i < exact; };
    if ((a.type == ValueType::Integer && !exactly(a.integer)) || (type == SQLITE_INTEGER && !exactly(integer)))
        return std::nullopt;
    const double x = a.type == ValueType::Integer ? static_cast<double>(a.integer) : a.real;
    const double y = type == SQLITE_INTEGER ? static_cast<double>(integer) : real;
    if (x != x || y != y)
        return std::nullopt;
    return (x > y) - (x < y);
}

bool holds(Comparison op, int order)
{
    switch (op) {
    case Comparison::Equal:
        return order == 0;
    case Comparison::Greater:
        return order > 0;
    case Comparison::GreaterOrEqual:
        return order >= 0;
    case Comparison::Less:
        return order < 0;
    case Comparison::LessOrEqual:
        return order <= 0;
    default:
        return true;
    }
}

} // namespace

bool isLikePrefix(std::string_view pattern)
{
    const std::size_t wildcard = pattern.find_first_of("%_");
    if (wildcard == 0 || wildcard == std::string_view::npos || pattern.size() > longestLikePattern)
        return false;
    return pattern.find_first_not_of('%', wildcard) == std::string_view::npos && CodePage::isUtf8(pattern);
}

void ScanFilter::reset(const std::vector<ScanConstraint>& constraints, const std::vector<Field>& fields)
{
    columns_.clear();
    for (const ScanConstraint& constraint : constraints) {
        if (constraint.column < 0 || static_cast<std::size_t>(constraint.column) >= fields.size())
            continue;
        const SqlType type = fields[static_cast<std::size_t>(constraint.column)].type;
        Term term;
        term.op = constraint.op;
        const bool taken = constraint.op == Comparison::In ? takeIn(type, constraint.value, term)
            : constraint.op == Comparison::Like            ? takeLike(constraint.value, term)
                                                           : takeValue(constraint.op, type, constraint.value, term);
        if (taken)
            add(constraint.column, std::move(term));
    }
}

std::vector<int> ScanFilter::columns() const
{
    std::vector<int> indexes;
    for (const Column& c : columns_)
        indexes.push_back(c.index);
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

void ScanFilter::add(int column, Term term)
{
    for (Column& c : columns_)
        if (c.index == column) {
            c.terms.push_back(std::move(term));
            return;
        }
    columns_.push_back({column, {std::move(term)}});
}

// Keeps the value a comparison compares the column with, as SQLite
// compares it. An equality compares texts byte for byte and numbers as
// numbers (not on a BLOB column, which converts neither); a range only
// numbers, on a column of numeric affinity.
bool ScanFilter::takeValue(Comparison op, SqlType type, sqlite3_value* value, Term& term)
{
    const bool numeric = hasNumericAffinity(type);
    if (op == Comparison::Equal ? type == SqlType::Blob : !numeric)
        return false;
    sqlite3_value* copy = sqlite3_value_dup(value); // numeric_type may change the value
    if (!copy)
        return false;
    term.op = op;
    term.numericColumn = numeric;
    term.type = numeric ? sqlite3_value_numeric_type(copy) : sqlite3_value_type(copy);
    bool usable = true;
    if (term.type == SQLITE_TEXT && op == Comparison::Equal)
        term.text.assign(reinterpret_cast<const char*>(sqlite3_value_text(copy)),
                         static_cast<std::size_t>(sqlite3_value_bytes(copy)));
    else if (term.type == SQLITE_INTEGER && numeric)
        term.integer = sqlite3_value_int64(copy);
    else if (term.type == SQLITE_FLOAT && numeric)
        term.real = sqlite3_value_double(copy);
    else
        usable = false;
    sqlite3_value_free(copy);
    constexpr std::int64_t exact = std::int64_t{1} << 53;
    if (term.type == SQLITE_INTEGER && term.integer > -exact && term.integer < exact) {
        term.range = true;
        term.bound = static_cast<double>(term.integer);
    } else if (term.type == SQLITE_FLOAT && term.real == term.real) {
        term.range = true;
        term.bound = term.real;
    }
    return usable;
}

// An IN list, as equalities one of which must hold. A NULL in the list
// equals nothing; a value the scan cannot compare leaves the list to SQLite.
bool ScanFilter::takeIn(SqlType type, sqlite3_value* list, Term& term)
{
    term.op = Comparison::In;
    sqlite3_value* value = nullptr;
    int rc = sqlite3_vtab_in_first(list, &value);
    for (; rc == SQLITE_OK && value; rc = sqlite3_vtab_in_next(list, &value)) {
        if (sqlite3_value_type(value) == SQLITE_NULL)
            continue;
        Term equal;
        if (!takeValue(Comparison::Equal, type, value, equal))
            return false;
        term.anyOf.push_back(std::move(equal));
    }
    return rc == SQLITE_OK || rc == SQLITE_DONE;
}

bool ScanFilter::takeLike(sqlite3_value* pattern, Term& term)
{
    if (sqlite3_value_type(pattern) != SQLITE_TEXT)
        return false;
    term.op = Comparison::Like;
    term.text.assign(reinterpret_cast<const char*>(sqlite3_value_text(pattern)),
                     static_cast<std::size_t>(sqlite3_value_bytes(pattern)));
    return isLikePrefix(term.text);
}

// Whether a record's value certainly fails the term.
bool ScanFilter::fails(const Term& term, const Value& value)
{
    switch (term.op) {
    case Comparison::In:
        for (const Term& equal : term.anyOf)
            if (!fails(equal, value))
                return false;
        return true;
    case Comparison::Like:
        // The connection's LIKE is Tarnwick's, by simple case folding, or
        // SQLite's own, which matches no more than it does (ASCII case, or
        // exact case after PRAGMA case_sensitive_like): a text it refuses
        // matches no LIKE. A number SQLite matches as the text it makes.
        if (value.type == ValueType::Null)
            return true;
        return value.type == ValueType::Text && !likeMatches(term.text, value.bytes, std::nullopt);
    default:
        break;
    }
    if (term.type == SQLITE_TEXT) {
        // A number equals no text that numeric affinity leaves a text; on a
        // TEXT column SQLite compares the number's own text.
        if (value.type == ValueType::Text)
            return value.bytes != term.text;
        return value.type == ValueType::Null || term.numericColumn;
    }
    // A number: a text of the file may still meet it once SQLite makes it a number.
    switch (value.type) {
    case ValueType::Integer:
    case ValueType::Real: {
        const std::optional<int> order = compareNumbers(value, term.type, term.integer, term.real);
        return order && !holds(term.op, *order);
    }
    case ValueType::Null:
        return true;
    default:
        return false;
    }
}

} // namespace engine::files
