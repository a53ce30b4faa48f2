#include "engine/sqlite/tablelistpragma.h"

#include "engine/sqlite/sqlitedatabase.h"

#include "engine/error.h"
#include "engine/sql/sqlidentifier.h"
#include "engine/sqlitehandles.h"
#include "engine/threading/interruptflag.h"

#include <sqlite3.h>

#include <memory>
#include <vector>

namespace engine {

namespace {

constexpr const char* moduleName = "pragma_table_list";

// The columns of SQLite's own pragma_table_list, its argument hidden.
enum Column { Schema, Name, Type, ColumnCount, WithoutRowid, Strict, Argument };

struct Row {
    std::string schema;
    std::string name;
    std::string type;
    sqlite3_int64 columns = 0;
    sqlite3_int64 withoutRowid = 0;
    sqlite3_int64 strict = 0;
};

// `base` has to stay the first member: SQLite hands back a pointer to it, which is cast to the
// whole struct. The same holds for ListCursor.
struct ListVtab {
    sqlite3_vtab base{};
    SqliteDatabase* database;
};

// One scan's result, filled completely by filter(); `at` is the index of the current row, and the
// scan has ended when it reaches rows.size().
struct ListCursor {
    sqlite3_vtab_cursor base{};
    std::vector<Row> rows;
    std::size_t at = 0;
};

SqliteDatabase& databaseOf(sqlite3_vtab_cursor* c)
{
    return *reinterpret_cast<ListVtab*>(c->pVtab)->database;
}

ListCursor& cursorOf(sqlite3_vtab_cursor* c)
{
    return *reinterpret_cast<ListCursor*>(c);
}

const char* textOf(sqlite3_stmt* s, int column)
{
    const unsigned char* text = sqlite3_column_text(s, column);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// SQLite's own rows but those of the temp tables that stand for a table
// file or a shared name.
int addSqliteRows(SqliteDatabase& database, const char* name, std::vector<Row>& rows)
{
    char* sql = name ? sqlite3_mprintf("PRAGMA table_list(%Q)", name) : sqlite3_mprintf("PRAGMA table_list");
    if (!sql)
        return SQLITE_NOMEM;
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(database.handle(), sql, -1, &raw, nullptr);
    sqlite3_free(sql);
    if (rc != SQLITE_OK)
        return rc;
    const SqliteStatementPtr statement(raw, &sqlite3_finalize);
    while (sqlite3_step(raw) == SQLITE_ROW) {
        Row row{textOf(raw, Schema), textOf(raw, Name), textOf(raw, Type), sqlite3_column_int64(raw, ColumnCount),
                sqlite3_column_int64(raw, WithoutRowid), sqlite3_column_int64(raw, Strict)};
        // Those file tables come from addFileRows() instead, and the marks of shared names are no
        // tables to show. The schema test keeps a table of the same name in main or an attached
        // database.
        if (sqlite3_stricmp(row.schema.c_str(), "temp") == 0
            && (database.isFolderName(row.name) || database.isSharedName(row.name)))
            continue;
        rows.push_back(std::move(row));
    }
    // The loop also ends when a step fails; reset returns that step's error code, so a broken read
    // is not taken for a complete list.
    return sqlite3_reset(raw);
}

// A row for each table file that a name reaches (with `name`, the one it
// reaches), in the temp schema, where its tables are made.
void addFileRows(SqliteDatabase& database, const char* name, std::vector<Row>& rows)
{
    const std::vector<ListedTable>& files = database.folderFiles();
    for (std::size_t i = 0; i < files.size(); ++i) {
        throwIfInterrupted(); // Esc, among many files not read yet
        const ListedTable& file = files[i];
        // Without a name each file counts as named; with one, any of its written names may match,
        // compared unquoted and without regard to ASCII case.
        bool named = !name;
        for (const std::string& written : file.names)
            named = named || sqlite3_stricmp(unquotedIdentifier(written).c_str(), name) == 0;
        // A file that no name reaches is left out even when the whole list is asked for.
        if (file.names.empty() || !named)
            continue;
        rows.push_back({"temp", unquotedIdentifier(shownName(file)), "virtual", database.folderFileColumns(i), 0, 0});
    }
}

int connect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char**)
{
    const int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(schema, name, type, ncol, wr, strict, arg HIDDEN)");
    if (rc != SQLITE_OK)
        return rc;
    auto* vtab = new ListVtab;
    vtab->database = static_cast<SqliteDatabase*>(aux);
    *out = &vtab->base;
    return SQLITE_OK;
}

int disconnect(sqlite3_vtab* v)
{
    delete reinterpret_cast<ListVtab*>(v);
    return SQLITE_OK;
}

// The argument, when the statement gives it, goes to xFilter.
int bestIndex(sqlite3_vtab*, sqlite3_index_info* info)
{
    info->estimatedCost = 1000;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& constraint = info->aConstraint[i];
        if (constraint.iColumn != Argument || constraint.op != SQLITE_INDEX_CONSTRAINT_EQ)
            continue;
        // Turns down this plan so that SQLite looks for one where the argument is known; accepting
        // it would run the scan as if no name had been given.
        if (!constraint.usable)
            return SQLITE_CONSTRAINT;
        // argvIndex 1 delivers the value as argv[0] in filter(), and idxNum 1 tells it that the
        // name is there.
        info->aConstraintUsage[i].argvIndex = 1;
        // Asks SQLite not to test the constraint again: column() gives NULL for the argument,
        // which equals nothing, so a second test would drop the rows.
        info->aConstraintUsage[i].omit = 1;
        info->idxNum = 1;
        info->estimatedCost = 10;
        break;
    }
    return SQLITE_OK;
}

int open(sqlite3_vtab*, sqlite3_vtab_cursor** out)
{
    *out = &(new ListCursor)->base;
    return SQLITE_OK;
}

int close(sqlite3_vtab_cursor* c)
{
    delete &cursorOf(c);
    return SQLITE_OK;
}

int filter(sqlite3_vtab_cursor* c, int idxNum, const char*, int argc, sqlite3_value** argv)
{
    ListCursor& cursor = cursorOf(c);
    // SQLite may filter the same cursor again, for instance as the inner side of a join, so the
    // previous rows and position are dropped first.
    cursor.rows.clear();
    cursor.at = 0;
    const char* name = idxNum == 1 && argc > 0 ? reinterpret_cast<const char*>(sqlite3_value_text(argv[0])) : nullptr;
    if (idxNum == 1 && !name)
        return SQLITE_OK; // a NULL name names no table
    // The callers are C code inside SQLite, so an interrupt or a failed allocation is handed on as
    // a result code.
    try {
        SqliteDatabase& database = databaseOf(c);
        if (const int rc = addSqliteRows(database, name, cursor.rows); rc != SQLITE_OK)
            return rc;
        addFileRows(database, name, cursor.rows);
    } catch (const Interrupted&) {
        return SQLITE_INTERRUPT;
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    }
    return SQLITE_OK;
}

int next(sqlite3_vtab_cursor* c)
{
    ++cursorOf(c).at;
    return SQLITE_OK;
}

int eof(sqlite3_vtab_cursor* c)
{
    return cursorOf(c).at >= cursorOf(c).rows.size();
}

void resultText(sqlite3_context* context, const std::string& text)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, which therefore may outlive the cursor's rows.
    sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

int column(sqlite3_vtab_cursor* c, sqlite3_context* context, int index)
{
    const Row& row = cursorOf(c).rows[cursorOf(c).at];
    switch (index) {
    case Schema:
        resultText(context, row.schema);
        break;
    case Name:
        resultText(context, row.name);
        break;
    case Type:
        resultText(context, row.type);
        break;
    case ColumnCount:
        sqlite3_result_int64(context, row.columns);
        break;
    case WithoutRowid:
        sqlite3_result_int64(context, row.withoutRowid);
        break;
    case Strict:
        sqlite3_result_int64(context, row.strict);
        break;
    default:
        sqlite3_result_null(context);
    }
    return SQLITE_OK;
}

// The position in the list serves as the rowid, counted from 0; it means something only within one
// scan.
int rowid(sqlite3_vtab_cursor* c, sqlite3_int64* out)
{
    *out = static_cast<sqlite3_int64>(cursorOf(c).at);
    return SQLITE_OK;
}

sqlite3_module makeModule()
{
    sqlite3_module m{};
    m.xConnect = connect; // no xCreate: it is only ever the eponymous table
    m.xBestIndex = bestIndex;
    m.xDisconnect = disconnect;
    m.xOpen = open;
    m.xClose = close;
    m.xFilter = filter;
    m.xNext = next;
    m.xEof = eof;
    m.xColumn = column;
    m.xRowid = rowid;
    return m;
}

// SQLite keeps the pointer it gets at registration, so the module needs static storage.
const sqlite3_module module = makeModule();

// text as an SQL string: 'it''s'.
std::string stringLiteral(const std::string& text)
{
    std::string literal = "'";
    for (const char c : text)
        literal += c == '\'' ? std::string("''") : std::string(1, c);
    return literal + "'";
}

} // namespace

// Passes the database's address as the client data that connect() receives as aux. The null
// destructor leaves ownership with the caller.
void registerTableListPragma(SqliteDatabase& database)
{
    const int rc = sqlite3_create_module_v2(database.handle(), moduleName, &module, &database, nullptr);
    if (rc != SQLITE_OK)
        throw Error(std::string("cannot register the folder's table list: ") + sqlite3_errstr(rc));
}

std::string tableListStatement(const TableListPragma& pragma)
{
    std::string sql = std::string("SELECT schema, name, type, ncol, wr, strict FROM ") + moduleName;
    if (pragma.name)
        sql += "(" + stringLiteral(*pragma.name) + ")";
    if (pragma.schema)
        sql += " WHERE schema = " + stringLiteral(*pragma.schema) + " COLLATE NOCASE";
    return sql;
}

} // namespace engine
