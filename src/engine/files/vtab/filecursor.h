#pragma once

#include "engine/files/vtab/scanfilter.h"
#include "engine/files/vtab/sqlitevalues.h"
#include "engine/files/vtab/tablestate.h"

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace engine::files {

// A scan of one table file as the open transaction sees it: the records of
// the version read, without those it deleted and with those it replaced,
// then the rows it appended. Rows are named as TableState names them.
class FileCursor {
public:
    FileCursor(TableState& state, const std::vector<Field>& fields);

    // Starts at the first row of the table as it is now. Records that
    // cannot meet the constraints are skipped (SQLite still checks each row
    // it gets, so a constraint the scan cannot decide passes the record);
    // after `limit` rows (when not negative) the scan ends. Throws Error.
    void start(const std::vector<ScanConstraint>& constraints, std::int64_t limit = -1);
    // Moves to the next row. Throws Error.
    void next();
    bool atEnd() const { return phase_ == Phase::End; }
    std::int64_t rowid() const { return rowid_; }
    // Sets the result to the value of `column` of the current row.
    void result(sqlite3_context* context, int column)
    {
        if (cells_) {
            const int place = ready_->places[column];
            if (place >= 0 && resultReady(context, cells_[place], ready_->texts)) {
                ++ready_->asked[column];
                return;
            }
        }
        resultAsked(context, column);
    }

private:
    enum class Phase { Records, Appended, End };

    void resultAsked(sqlite3_context* context, int column);
    bool skips();
    void advance();

    TableState& state_;
    const std::vector<Field>& fields_;
    std::shared_ptr<TableFile> version_;
    std::unique_ptr<RecordReader> reader_;
    const ReadyRow* ready_ = nullptr;   // the reader's, where it decodes ahead
    const ReadyCell* cells_ = nullptr;  // the row's, where it is a record as read
    bool pending_ = false; // whether the state's changes apply to this version
    Phase phase_ = Phase::End;
    std::int64_t rowid_ = 0;
    bool replaced_ = false;
    std::size_t appended_ = 0;     // index of the next appended row
    std::int64_t left_ = -1;       // rows still to give, when limited
    std::vector<char> terminated_; // the last text given to SQLite, NUL-terminated
    ScanFilter filter_;            // records it rules out are skipped
    bool skipping_ = false;        // the reader passes over some of them
};

} // namespace engine::files
