#pragma once

#include <sqlite3.h>

#include <memory>

namespace engine {

class SqliteDatabase;

// Owns one prepared sqlite3_stmt of a SqliteDatabase. The statement is
// finalized when the handle goes or when its database closes, whichever
// comes first; get() is null after that.
class StatementHandle {
public:
    StatementHandle(std::shared_ptr<SqliteDatabase> database, sqlite3_stmt* statement);
    ~StatementHandle();
    StatementHandle(const StatementHandle&) = delete;
    StatementHandle& operator=(const StatementHandle&) = delete;

    sqlite3_stmt* get() const { return statement_; }
    SqliteDatabase& database() const { return *database_; }

    // A cursor is reading the statement's result; a new run needs its own statement.
    bool inUse() const { return inUse_; }
    void setInUse(bool inUse) { inUse_ = inUse; }

    // Called by the database as it closes: it no longer tracks this handle.
    void finalizeForClose();

private:
    std::shared_ptr<SqliteDatabase> database_;
    sqlite3_stmt* statement_;
    bool inUse_ = false;
};

} // namespace engine
