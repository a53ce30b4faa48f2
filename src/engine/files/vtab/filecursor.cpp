#include "engine/files/vtab/filecursor.h"

namespace engine::files {

FileCursor::FileCursor(TableState& state, const std::vector<Field>& fields)
    : state_(state), fields_(fields)
{
}

void FileCursor::start(const std::vector<ScanConstraint>& constraints, std::int64_t limit)
{
    filter_.reset(constraints, fields_);
    left_ = limit;
    state_.refresh();
    version_ = state_.current();
    reader_ = version_->read();
    ready_ = reader_->readyRow();
    // Where the transaction has changed nothing, the reader may pass over
    // the records its workers found the filter rules out.
    skipping_ = !filter_.empty() && !state_.hasChanges();
    if (skipping_)
        reader_->skipRuledOut(&filter_);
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

// The value of a changed row, or one the reader has no ready cell of.
void FileCursor::resultAsked(sqlite3_context* context, int column)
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

// Whether the record the reader stands on is no row of the cursor: deleted
// by the transaction, or (unchanged) failing a filter.
bool FileCursor::skips()
{
    if (pending_ && state_.hasChanges()) {
        if (state_.isDeleted(rowid_))
            return true;
        replaced_ = state_.replacement(rowid_);
        if (replaced_)
            return false;
    }
    return !filter_.empty() && filter_.rulesOut(*reader_);
}

// Moves to the next row: records of the file, then the rows the transaction
// appended, until the limit.
void FileCursor::advance()
{
    cells_ = nullptr;
    if (left_ == 0) {
        phase_ = Phase::End;
        return;
    }
    if (left_ > 0)
        --left_;
    while (phase_ == Phase::Records) {
        if (skipping_ && pending_ && state_.hasChanges()) {
            // A replaced record is the cursor's to decide, whatever the file held.
            skipping_ = false;
            reader_->skipRuledOut(nullptr);
        }
        if (!reader_->next()) {
            phase_ = pending_ ? Phase::Appended : Phase::End;
            break;
        }
        rowid_ = reader_->recordId();
        if (!skips()) {
            if (ready_ && !replaced_)
                cells_ = ready_->cells;
            return;
        }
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
