#include "engine/sqlite/sqlitestatement.h"

#include "engine/sqlite/sqlitecursor.h"
#include "engine/sqlite/sqlitedatabase.h"
#include "engine/sqlite/sqlitefailure.h"
#include "engine/sqlite/sqlitestatementhandle.h"
#include "engine/sqlite/tablelistpragma.h"

#include "engine/error.h"
#include "engine/executioncount.h"
#include "engine/files/commit/commitrecord.h"
#include "engine/files/vtab/filetablemodule.h"
#include "engine/files/vtab/tablefilestatement.h"
#include "engine/sql/sqlidentifier.h"
#include "engine/sql/quotedvalue.h"

#include <climits>
#include <optional>

namespace engine {

namespace {

// The message for a failed sqlite3_prepare_v2: the guard's reason when it
// refused the statement, else SQLite's own text.
std::string prepareFailure(SqliteDatabase& database, int rc)
{
    if (!database.refusal().empty())
        return database.refusal();
    return sqliteFailure(database.handle(), rc, "cannot prepare the statement");
}

// The message for a failed sqlite3_step: the guard's reason when it refused
// a statement that the step prepared (as pragma_table_info() does), else
// SQLite's own text.
std::string runFailure(SqliteDatabase& database, int rc)
{
    if (!database.refusal().empty())
        return database.refusal();
    return sqliteFailure(database.handle(), rc, "cannot run the statement");
}

// Prepares the first statement of [begin, end) (end points at a NUL), skipping
// leading blanks, comments and semicolons. Null when there is no statement.
sqlite3_stmt* prepareFirst(SqliteDatabase& database, const char* begin, const char* end,
                           const char** tail)
{
    sqlite3_stmt* statement = nullptr;
    const char* next = begin;
    database.clearRefusal();
    const int rc = sqlite3_prepare_v2(database.handle(), begin,
                                      static_cast<int>(end - begin + 1), &statement, &next);
    if (rc != SQLITE_OK) {
        // Where SQLite found the fault, as a byte offset from begin; -1 for none.
        const int offset = sqlite3_error_offset(database.handle());
        throw Error(prepareFailure(database, rc),
                    offset >= 0 ? std::optional<std::size_t>(offset) : std::nullopt);
    }
    *tail = next;
    return statement;
}

// Whether [begin, end) holds anything but blanks, comments and semicolons.
bool holdsAnotherStatement(SqliteDatabase& database, const char* begin, const char* end)
{
    sqlite3_stmt* statement = nullptr;
    const char* next = begin;
    const int rc = sqlite3_prepare_v2(database.handle(), begin,
                                      static_cast<int>(end - begin + 1), &statement, &next);
    sqlite3_finalize(statement);
    database.clearRefusal();
    return rc != SQLITE_OK || statement != nullptr;
}

// Lets CREATE VIRTUAL TABLE use a name SQLite keeps for itself (a file
// named sqlite_x.csv) while it lives: the defensive setting off and the
// schema writable, as SQLite asks for such names; both back as before after.
class ReservedNamesAllowed {
public:
    explicit ReservedNamesAllowed(sqlite3* db) : db_(db)
    {
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_WRITABLE_SCHEMA, 1, nullptr);
    }
    ~ReservedNamesAllowed()
    {
        sqlite3_db_config(db_, SQLITE_DBCONFIG_WRITABLE_SCHEMA, 0, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    }
    ReservedNamesAllowed(const ReservedNamesAllowed&) = delete;
    ReservedNamesAllowed& operator=(const ReservedNamesAllowed&) = delete;

private:
    sqlite3* db_;
};

// Makes the tables of the folder's files that the text names, so that
// SQLite finds them as it prepares the text.
void installNamedFileTables(SqliteDatabase& database, const std::string& text)
{
    const std::vector<files::FileTableName> tables = database.folderTablesNamed(files::namesIn(text));
    std::optional<ReservedNamesAllowed> reserved;
    for (const files::FileTableName& named : tables)
        if (!reserved && lowerAscii(named.name).starts_with("sqlite_"))
            reserved.emplace(database.handle());
    files::installFileTables(database.handle(), tables);
}

} // namespace

SqliteStatement::SqliteStatement(std::shared_ptr<SqliteDatabase> database,
                                 const std::string& text)
    : database_(std::move(database))
{
    if (!database_->isOpen())
        throw Error("the connection to database '" + database_->definitionName()
                    + "' is closed");
    if (const auto nul = text.find('\0'); nul != std::string::npos)
        throw Error("the statement text holds a NUL character (at byte " + std::to_string(nul)
                    + "); remove it");
    if (text.size() >= INT_MAX)
        throw Error("the statement text is too long for SQLite");

    if (database_->hasFolder())
        installNamedFileTables(*database_, text);
    const char* end = text.c_str() + text.size();
    const char* tail = text.c_str();
    sqlite3_stmt* statement = prepareFirst(*database_, tail, end, &tail);
    if (!statement)
        throw Error("the text holds no SQL statement");
    handle_ = std::make_shared<StatementHandle>(database_, statement);
    const StatementKind kind = database_->preparedKind();
    changesSchema_ = database_->preparedSchemaChange();
    if (tail < end && holdsAnotherStatement(*database_, tail, end))
        throw Error("the text holds more than one statement; run them one at a time");

    const int parameters = sqlite3_bind_parameter_count(statement);
    for (int i = 1; i <= parameters; ++i) {
        const char* name = sqlite3_bind_parameter_name(statement, i);
        parameterNames_.push_back(name ? name : "?" + std::to_string(i));
    }
    command_ = sqlite3_stmt_isexplain(statement) ? "EXPLAIN" : kind.command();
    if (database_->hasFolder() && files::isNewTableFileName(kind.createdTable()))
        makesTableFile(std::string_view(text).substr(0, static_cast<std::size_t>(tail - text.c_str())),
                       kind);
    if (database_->hasFolder() && !sqlite3_stmt_isexplain(statement))
        if (const std::optional<TableListPragma> list = database_->preparedTableList())
            answersTableList(*list);
    if (database_->hasFolder())
        countAnswer_ = CountAnswer::of(text, handle_->get());
    sql_ = sqlite3_sql(handle_->get());
    columnCount_ = sqlite3_column_count(handle_->get());
}

// PRAGMA table_list of a folder: the statement SQLite read becomes a
// reading of the folder's own list, which names each table file once.
void SqliteStatement::answersTableList(const TableListPragma& list)
{
    const std::string text = tableListStatement(list);
    const char* tail = nullptr;
    handle_ = std::make_shared<StatementHandle>(
        database_, prepareFirst(*database_, text.c_str(), text.c_str() + text.size(), &tail));
}

// CREATE TABLE "x.csv" in the main database of a folder makes a table file:
// the statement SQLite read becomes the creation of a table of the folder.
void SqliteStatement::makesTableFile(std::string_view typed, const StatementKind& kind)
{
    const std::string& name = kind.createdTable();
    rewritten_ = files::tableFileStatement(typed, kind.createsFromSelect());
    const std::string& text = rewritten_->text();
    const char* tail = nullptr;
    handle_ = std::make_shared<StatementHandle>(
        database_, prepareRewritten(text.c_str(), text.c_str() + text.size(), &tail));
    if (files::isFolderTable(database_->handle(), name))
        return; // IF NOT EXISTS of a table the folder has: nothing is made
    if (const std::string twin = files::caseTwinIn(database_->folder(), name); !twin.empty())
        throw Error("cannot create table " + quotedValue(name) + ": the folder holds "
                    + quotedValue(twin) + ", whose name differs only in case, and SQL names do "
                    "not tell such names apart; Tarnwick does not make a second file of that name");
}

// prepareFirst() of the rewritten text, a failure placed in the typed text.
sqlite3_stmt* SqliteStatement::prepareRewritten(const char* begin, const char* end, const char** tail)
{
    try {
        return prepareFirst(*database_, begin, end, tail);
    } catch (const Error& e) {
        if (!rewritten_ || !e.statementOffset())
            throw;
        throw Error(e.what(), rewritten_->typedOffset(*e.statementOffset()));
    }
}

SqliteStatement::~SqliteStatement() = default;

// The prepared statement, ready to run: prepared anew when a cursor of an
// earlier run is still reading the first one.
std::shared_ptr<StatementHandle> SqliteStatement::runnableHandle()
{
    if (!database_->isOpen() || !handle_->get())
        throw Error("the connection to database '" + database_->definitionName()
                    + "' is closed");
    if (handle_->inUse()) {
        const char* tail = nullptr;
        sqlite3_stmt* statement =
            prepareRewritten(sql_.c_str(), sql_.c_str() + sql_.size(), &tail);
        handle_ = std::make_shared<StatementHandle>(database_, statement);
    }
    return handle_;
}

void SqliteStatement::execute()
{
    const std::shared_ptr<StatementHandle> handle = runnableHandle();
    sqlite3_stmt* s = handle->get();
    outcome_ = RunOutcome{};
    countExecution();
    database_->clearRefusal();
    database_->interruptFlag().lower();
    const InterruptScope interruptible(database_->interruptFlag());
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    }
    std::string failure = rc == SQLITE_DONE ? "" : runFailure(*database_, rc);
    // SQLite keeps a transaction that it could not commit open.
    if ((rc & 0xff) == SQLITE_BUSY && !sqlite3_get_autocommit(database_->handle()))
        failure += "; nothing was committed (table files are as they were), and the transaction "
                   "is still open: COMMIT again, or ROLLBACK";
    sqlite3_reset(s);
    if (!failure.empty())
        throw Error(failure);
    if (changesSchema_)
        database_->markSharedNames();
    files::clearFinishedCommitRecords(database_->handle());
    outcome_ = RunOutcome{command_, std::nullopt};
    // SQLite counts the rows of the last INSERT, UPDATE or DELETE that ran,
    // without those of its triggers.
    if (command_ == "INSERT" || command_ == "UPDATE" || command_ == "DELETE")
        outcome_.rows = sqlite3_changes64(database_->handle());
}

std::unique_ptr<Cursor> SqliteStatement::open()
{
    if (columnCount_ == 0) {
        execute();
        return std::make_unique<SqliteCursor>(nullptr, false);
    }
    std::shared_ptr<StatementHandle> handle = runnableHandle();
    countExecution();
    database_->clearRefusal();
    database_->interruptFlag().lower();
    const InterruptScope interruptible(database_->interruptFlag());
    if (countAnswer_)
        if (std::shared_ptr<StatementHandle> answer = countAnswer_->answer(database_))
            handle = std::move(answer);
    sqlite3_stmt* s = handle->get();
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        const std::string failure = runFailure(*database_, rc);
        sqlite3_reset(s);
        throw Error(failure);
    }
    return std::make_unique<SqliteCursor>(handle, rc == SQLITE_ROW);
}

} // namespace engine
