#include "engine/sqlite/sqlitecursor.h"

#include "engine/sqlite/sqlitedatabase.h"
#include "engine/sqlite/sqlitefailure.h"
#include "engine/sqlite/sqlitestatementhandle.h"

#include "engine/error.h"

#include <algorithm>

namespace engine {

namespace {

// Appends the row the statement stands on, each value in its own type.
void readRow(sqlite3_stmt* s, int columns, RowBatch& batch)
{
    batch.beginRow();
    for (int c = 0; c < columns; ++c) {
        switch (sqlite3_column_type(s, c)) {
        case SQLITE_INTEGER:
            batch.addInteger(sqlite3_column_int64(s, c));
            break;
        case SQLITE_FLOAT:
            batch.addReal(sqlite3_column_double(s, c));
            break;
        case SQLITE_TEXT: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
            const int size = sqlite3_column_bytes(s, c);
            if (!text)
                throw Error("out of memory while reading a result");
            batch.addText(text, static_cast<std::size_t>(size));
            break;
        }
        case SQLITE_BLOB: {
            const void* blob = sqlite3_column_blob(s, c);
            const int size = sqlite3_column_bytes(s, c);
            batch.addBlob(blob, static_cast<std::size_t>(size));
            break;
        }
        default:
            batch.addNull();
            break;
        }
    }
}

} // namespace

SqliteCursor::SqliteCursor(std::shared_ptr<StatementHandle> handle, bool onRow)
    : handle_(std::move(handle)), onRow_(onRow)
{
    if (!handle_)
        return;
    sqlite3_stmt* s = handle_->get();
    const int count = sqlite3_column_count(s);
    columns_.reserve(static_cast<std::size_t>(count));
    for (int c = 0; c < count; ++c) {
        const char* name = sqlite3_column_name(s, c);
        columns_.push_back(Column{name ? name : ""});
    }
    handle_->setInUse(true);
    if (!onRow_)
        finish();
}

SqliteCursor::~SqliteCursor()
{
    finish();
}

void SqliteCursor::finish()
{
    if (!handle_)
        return;
    if (sqlite3_stmt* s = handle_->get())
        sqlite3_reset(s);
    handle_->setInUse(false);
    handle_.reset();
    onRow_ = false;
}

bool SqliteCursor::fetch(RowBatch& batch, std::size_t maxRows)
{
    if (!handle_)
        return false;
    sqlite3_stmt* s = handle_->get();
    if (!s) { // the connection was closed under the cursor
        finish();
        return false;
    }
    const int columns = static_cast<int>(columns_.size());
    if (batch.columnCount() != columns)
        throw Error("a batch of " + std::to_string(batch.columnCount())
                    + " columns cannot take a result of " + std::to_string(columns));
    if (batch.empty()) // a batch filled by many calls grows as vectors do
        batch.reserveRows(std::min<std::size_t>(maxRows, 4096));

    for (std::size_t n = 0; n < maxRows; ++n) {
        if (onRow_) {
            onRow_ = false;
        } else {
            const InterruptScope interruptible(handle_->database().interruptFlag());
            const int rc = sqlite3_step(s);
            if (rc != SQLITE_ROW) {
                sqlite3* db = handle_->database().handle();
                const std::string failure =
                    rc == SQLITE_DONE ? "" : sqliteFailure(db, rc, "cannot read the result");
                finish();
                if (!failure.empty())
                    throw Error(failure);
                return false;
            }
        }
        readRow(s, columns, batch);
    }
    return true;
}

} // namespace engine
