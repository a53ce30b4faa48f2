#include "engine/files/vtab/filecursor.h"

#include "engine/files/vtab/sqlitevalues.h"

#include <optional>

namespace engine::files {

FileCursor::FileCursor(TableState& state, const std::vector<Field>& fields)
    : state_(state), fields_(fields)
{
}

void FileCursor::start(const std::vector<ScanConstraint>& constraints)
{
    filters_.clear();
    for (const ScanConstraint& constraint : constraints)
        takeFilter(constraint);
    state_.refresh();
    version_ = state_.current();
    reader_ = version_->read();
    pending_ = true;
    phase_ = Phase::Records;
    appended_ = 0;
    replaced_ = false;
    advance();
}

void FileCursor::next()
{
    // A commit since the scan began: the changes now pending are the next version's.
    if (pending_ && state_.current() != version_) {
        pending_ = false;
        replaced_ = false;
    }
    if (phase_ == Phase::Records)
        replaced_ = false;
    advance();
}

void FileCursor::result(sqlite3_context* context, int column)
{
    const PendingRow* row = nullptr;
    if (phase_ == Phase::Appended)
        row = state_.appended(static_cast<std::size_t>(-rowid_ - 1));
    else if (replaced_)
        row = state_.replacement(rowid_);
    if (row)
        resultCell(context, row->values.at(column), fields_[column].type);
    else if (phase_ == Phase::Appended)
        sqlite3_result_null(context);
    else
        resultValue(context, reader_->cell(column), terminated_);
}

namespace {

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
    }
    return true;
}

} // namespace

// Keeps the value a constraint compares the column with, as SQLite compares
// it; a constraint the scan cannot decide is left to SQLite alone. An
// equality on a TEXT or NUMERIC column compares texts byte for byte (the
// caller takes only BINARY ones) and numbers as numbers; a range only
// numbers, on a column of numeric affinity.
bool FileCursor::takeFilter(const ScanConstraint& constraint)
{
    const SqlType type = fields_[constraint.column].type;
    const bool numeric = hasNumericAffinity(type);
    if (constraint.op == Comparison::Equal ? type != SqlType::Text && type != SqlType::Numeric : !numeric)
        return false;
    sqlite3_value* value = sqlite3_value_dup(constraint.value);
    if (!value)
        return false;
    Filter filter;
    filter.column = constraint.column;
    filter.op = constraint.op;
    filter.type = numeric ? sqlite3_value_numeric_type(value) : sqlite3_value_type(value);
    bool usable = true;
    if (filter.type == SQLITE_TEXT && constraint.op == Comparison::Equal)
        filter.text.assign(reinterpret_cast<const char*>(sqlite3_value_text(value)),
                           static_cast<std::size_t>(sqlite3_value_bytes(value)));
    else if (filter.type == SQLITE_INTEGER && numeric)
        filter.integer = sqlite3_value_int64(value);
    else if (filter.type == SQLITE_FLOAT && numeric)
        filter.real = sqlite3_value_double(value);
    else
        usable = false;
    sqlite3_value_free(value);
    if (usable)
        filters_.push_back(std::move(filter));
    return usable;
}

// Whether the value of the record the reader stands on certainly fails the
// filter.
bool FileCursor::fails(const Filter& filter)
{
    const Value value = reader_->cell(filter.column);
    if (filter.type == SQLITE_TEXT)
        return value.type != ValueType::Text || value.bytes != filter.text;
    // A number: a text of the file may still meet it once SQLite makes it a number.
    switch (value.type) {
    case ValueType::Integer:
    case ValueType::Real: {
        const std::optional<int> order = compareNumbers(value, filter.type, filter.integer, filter.real);
        return order && !holds(filter.op, *order);
    }
    case ValueType::Null:
        return true;
    default:
        return false;
    }
}

// Whether the record the reader stands on is no row of the cursor: deleted
// by the transaction, or (unchanged) failing a filter.
bool FileCursor::skips()
{
    const bool changes = pending_ && state_.hasChanges();
    if (changes && state_.isDeleted(rowid_))
        return true;
    replaced_ = changes && state_.replacement(rowid_);
    if (replaced_)
        return false;
    for (const Filter& filter : filters_)
        if (fails(filter))
            return true;
    return false;
}

// Moves to the next row: records of the file, then the rows the transaction
// appended.
void FileCursor::advance()
{
    while (phase_ == Phase::Records) {
        if (!reader_->next()) {
            phase_ = pending_ ? Phase::Appended : Phase::End;
            break;
        }
        rowid_ = reader_->recordId();
        if (!skips())
            return;
    }
    if (phase_ != Phase::Appended)
        return;
    while (appended_ < state_.appendedCount()) {
        const std::size_t index = appended_++;
        if (state_.appended(index)) {
            rowid_ = -static_cast<std::int64_t>(index) - 1;
            return;
        }
    }
    phase_ = Phase::End;
}

} // namespace engine::files
