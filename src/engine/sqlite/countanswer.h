#pragma once

#include "engine/sqlite/barecount.h"

#include <sqlite3.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class SqliteDatabase;
class StatementHandle;

// A bare "SELECT count(*) FROM t" of a table file of a folder, answered from
// the file's own count of its records (csvcount.h) rather than by SQLite's
// loop over every row: a statement that gives the number in one row, under
// the column name SQLite gave the count. Wherever the answer could differ,
// the statement SQLite prepared runs instead: the name reaches no table
// file's temp table, the open transaction holds changes of the table, the
// format has no count of its own.
class CountAnswer {
public:
    // The answer of the statement `prepared` from text, when text is a bare
    // count of one table; none otherwise.
    static std::optional<CountAnswer> of(std::string_view text, sqlite3_stmt* prepared);

    // The statement to run in place of the one prepared, before its first
    // step; null where the prepared one is to run. Throws Error as the
    // prepared statement fails: the file changed under the count, an
    // interrupt ("cannot run the statement: interrupted").
    std::shared_ptr<StatementHandle> answer(const std::shared_ptr<SqliteDatabase>& database) const;

private:
    CountAnswer(BareCount count, std::string column) : count_(std::move(count)), column_(std::move(column)) {}

    BareCount count_;
    std::string column_;
};

} // namespace engine
