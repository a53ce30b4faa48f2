#pragma once

#include <string>

namespace engine {

// What a statement is, as SQLite's authorizer tells it while the statement
// is prepared: fed every call of the authorizer, it keeps the first action
// of the top-level SQL that says what the statement does (the writes to the
// schema tables that every CREATE and DROP makes are passed over).
class StatementKind {
public:
    void clear() { *this = StatementKind(); }
    // One call of the authorizer: its action, its first argument, the
    // schema and the trigger (null for the statement's own SQL).
    void note(int action, const char* object, const char* schema, const char* trigger);

    // The kind in upper-case SQL words: "INSERT" (also for REPLACE),
    // "UPDATE", "DELETE", "SELECT" (also for VALUES), "CREATE TABLE" (also
    // for a virtual one), "DROP VIEW", "ALTER TABLE", "BEGIN", "COMMIT",
    // "PRAGMA", ...; empty when SQLite said nothing (VACUUM).
    const std::string& command() const { return command_.empty() ? reads_ : command_; }
    // The table that CREATE TABLE makes in the main database; empty for
    // other statements.
    const std::string& createdTable() const { return createdTable_; }
    // Whether that CREATE TABLE takes its rows from a SELECT.
    bool createsFromSelect() const { return createsFromSelect_; }

private:
    std::string command_;
    std::string reads_;
    std::string createdTable_;
    bool createsFromSelect_ = false;
};

} // namespace engine
