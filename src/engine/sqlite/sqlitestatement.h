#pragma once

#include "engine/sql/rewrittentext.h"
#include "engine/sqlite/countanswer.h"
#include "engine/statement.h"

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class SqliteDatabase;
struct TableListPragma;
class StatementHandle;
class StatementKind;

// One statement text prepared on a SQLite database.
class SqliteStatement : public Statement {
public:
    // Prepares text, which must hold exactly one statement; anything after it
    // may only be blanks, comments and semicolons. Throws Error.
    SqliteStatement(std::shared_ptr<SqliteDatabase> database, const std::string& text);
    ~SqliteStatement() override;

    int parameterCount() const override { return static_cast<int>(parameterNames_.size()); }
    std::string parameterName(int index) const override { return parameterNames_.at(index - 1); }
    bool returnsRows() const override { return columnCount_ > 0; }
    void execute() override;
    // A statement without a result set runs to its end and gives a cursor
    // with no columns.
    std::unique_ptr<Cursor> open() override;
    RunOutcome outcome() const override { return outcome_; }

private:
    std::shared_ptr<StatementHandle> runnableHandle();
    void makesTableFile(std::string_view typed, const StatementKind& kind);
    void answersTableList(const TableListPragma& list);
    sqlite3_stmt* prepareRewritten(const char* begin, const char* end, const char** tail);

    std::shared_ptr<SqliteDatabase> database_;
    std::shared_ptr<StatementHandle> handle_;
    std::string sql_; // the statement as SQLite took it, to prepare again
    std::vector<std::string> parameterNames_;
    int columnCount_ = 0;
    bool changesSchema_ = false; // may make a name that several files hold
    std::string command_; // the statement's kind, as the authorizer saw it
    std::optional<RewrittenText> rewritten_; // the text SQLite runs, when not the one typed
    std::optional<CountAnswer> countAnswer_;  // a bare count(*) of a table file
    RunOutcome outcome_;
};

} // namespace engine
