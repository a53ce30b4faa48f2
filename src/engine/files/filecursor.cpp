#include "engine/files/filecursor.h"

#include "engine/files/sqlitevalues.h"

namespace engine::files {

FileCursor::FileCursor(TableState& state, const std::vector<Field>& fields)
    : state_(state), fields_(fields)
{
}

void FileCursor::start(int column, sqlite3_value* equal)
{
    filterColumn_ = -1;
    if (column >= 0 && equal && takeFilter(fields_[column], equal))
        filterColumn_ = column;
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

// Takes the value an equality compares the column with, as SQLite compares
// it: a text becomes a number first where the column has NUMERIC affinity.
bool FileCursor::takeFilter(const Field& field, sqlite3_value* given)
{
    sqlite3_value* value = sqlite3_value_dup(given);
    if (!value)
        return false;
    filterNumeric_ = field.type == SqlType::Numeric;
    filterType_ = filterNumeric_ ? sqlite3_value_numeric_type(value) : sqlite3_value_type(value);
    bool usable = true;
    if (filterType_ == SQLITE_TEXT)
        filterText_.assign(reinterpret_cast<const char*>(sqlite3_value_text(value)),
                           static_cast<std::size_t>(sqlite3_value_bytes(value)));
    else if (filterType_ == SQLITE_INTEGER && filterNumeric_)
        filterInteger_ = sqlite3_value_int64(value);
    else if (filterType_ == SQLITE_FLOAT && filterNumeric_)
        filterReal_ = sqlite3_value_double(value);
    else
        usable = false;
    sqlite3_value_free(value);
    return usable;
}

// Whether the record the reader stands on is no row of the cursor: deleted
// by the transaction, or (unchanged) without the value the scan looks for.
bool FileCursor::skips()
{
    const bool changes = pending_ && state_.hasChanges();
    if (changes && state_.isDeleted(rowid_))
        return true;
    replaced_ = changes && state_.replacement(rowid_);
    if (filterColumn_ < 0 || replaced_)
        return false;
    const Value value = reader_->cell(filterColumn_);
    if (filterType_ == SQLITE_TEXT)
        return value.type != ValueType::Text || value.bytes != filterText_;
    // A number: a text of the file may still equal it once SQLite makes it a number.
    switch (value.type) {
    case ValueType::Integer:
        return filterType_ == SQLITE_INTEGER ? value.integer != filterInteger_
                                             : static_cast<double>(value.integer) != filterReal_;
    case ValueType::Real:
        return value.real
            != (filterType_ == SQLITE_INTEGER ? static_cast<double>(filterInteger_) : filterReal_);
    case ValueType::Null:
        return true;
    default:
        return false;
    }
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
