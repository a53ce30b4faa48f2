#pragma once

#include "engine/files/tablestate.h"

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine::files {

// A scan of one table file as the open transaction sees it: the records of
// the version read, without those it deleted and with those it replaced,
// then the rows it appended. Rows are named as TableState names them.
class FileCursor {
public:
    FileCursor(TableState& state, const std::vector<Field>& fields);

    // Starts at the first row of the table as it is now. When `equal` is
    // given, records whose value in `column` cannot equal it are skipped
    // (SQLite still checks each row it gets). Throws Error.
    void start(int column, sqlite3_value* equal);
    // Moves to the next row. Throws Error.
    void next();
    bool atEnd() const { return phase_ == Phase::End; }
    std::int64_t rowid() const { return rowid_; }
    // Sets the result to the value of `column` of the current row.
    void result(sqlite3_context* context, int column);

private:
    enum class Phase { Records, Appended, End };

    bool takeFilter(const Field& field, sqlite3_value* given);
    bool skips();
    void advance();

    TableState& state_;
    const std::vector<Field>& fields_;
    std::shared_ptr<TableFile> version_;
    std::unique_ptr<RecordReader> reader_;
    bool pending_ = false; // whether the state's changes apply to this version
    Phase phase_ = Phase::End;
    std::int64_t rowid_ = 0;
    bool replaced_ = false;
    std::size_t appended_ = 0;     // index of the next appended row
    std::vector<char> terminated_; // the last text given to SQLite, NUL-terminated
    int filterColumn_ = -1;        // records whose value there cannot equal the filter's are skipped
    bool filterNumeric_ = false;   // the column compares with numeric affinity
    int filterType_ = SQLITE_TEXT; // of the filter's value, after that affinity
    std::int64_t filterInteger_ = 0;
    double filterReal_ = 0;
    std::string filterText_;
};

} // namespace engine::files
