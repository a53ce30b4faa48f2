#include "engine/files/vtab/filetablemodule.h"

#include "engine/files/vtab/filecursor.h"
#include "engine/files/vtab/scanplan.h"
#include "engine/files/commit/foldertransaction.h"
#include "engine/files/commit/newtablefile.h"
#include "engine/files/vtab/sqlitevalues.h"
#include "engine/files/text/tablefileerror.h"
#include "engine/files/vtab/tablefilestatement.h"
#include "engine/files/vtab/tableformats.h"

#include "engine/error.h"
#include "engine/threading/interruptflag.h"
#include "engine/sql/quotedvalue.h"
#include "engine/sql/sqlidentifier.h"
#include "engine/sqlitehandles.h"

#include "engine/files/vtab/foldertables.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <type_traits>

namespace engine::files {

namespace {

// The folder's tables. New table files go into its directory.
struct Folder {
    std::shared_ptr<TableStates> tables;
    FolderTransaction transaction;
};

// The client data of the module: its vtabs share it.
using FolderRef = std::shared_ptr<Folder>;

Folder& folderOf(void* data)
{
    return **static_cast<FolderRef*>(data);
}

void deleteFolderRef(void* p)
{
    delete static_cast<FolderRef*>(p);
}

struct FileVtab {
    sqlite3_vtab base{};
    std::shared_ptr<Folder> folder;
    FolderTransaction::Table table;
    std::vector<Field> fields;
    std::string unreadable; // why the table cannot be read, when it cannot

    TableState& state() const { return *table.state; }
};

struct CursorHandle {
    sqlite3_vtab_cursor base{};
    FileCursor cursor;
};

FileVtab& vtabOf(sqlite3_vtab* v)
{
    return *reinterpret_cast<FileVtab*>(v);
}

FileCursor& cursorOf(sqlite3_vtab_cursor* c)
{
    return reinterpret_cast<CursorHandle*>(c)->cursor;
}

int fail(sqlite3_vtab* v, const std::string& message)
{
    sqlite3_free(v->zErrMsg);
    v->zErrMsg = sqlite3_mprintf("%s", message.c_str());
    return SQLITE_ERROR;
}

// Runs f, turning an Error (or any exception) into a failure of the call;
// what f returns, if anything, is the call's result.
template <typename F>
int guarded(sqlite3_vtab* v, F&& f)
{
    try {
        if constexpr (std::is_void_v<decltype(f())>) {
            f();
            return SQLITE_OK;
        } else {
            return f();
        }
    } catch (const Interrupted&) {
        return SQLITE_INTERRUPT;
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    } catch (const std::exception& e) {
        return fail(v, e.what());
    }
}

// The table's columns with their declared types. SQLite compares a value
// of an INTEGER or REAL column as it compares one of a NUMERIC column, so
// naming a CSV column's type keeps how its values compare.
std::string declaration(const std::vector<Field>& fields)
{
    std::string sql = "CREATE TABLE x(";
    for (std::size_t i = 0; i < fields.size(); ++i)
        sql += (i ? ", " : "") + quotedIdentifier(fields[i].name) + " "
            + sqlTypeName(fields[i].declared.value_or(fields[i].type));
    return sql + ")";
}

int connect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out,
            char** error)
{
    const FolderRef& folder = *static_cast<FolderRef*>(aux);
    TableStates& tables = *folder->tables;
    const std::size_t index = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : tables.size();
    if (index >= tables.size()) {
        *error = sqlite3_mprintf("tarnwick_file: no table file number %s", argc > 3 ? argv[3] : "");
        return SQLITE_ERROR;
    }
    auto vtab = std::make_unique<FileVtab>();
    vtab->folder = folder;
    vtab->table.state = tables.at(index);
    try {
        vtab->fields = vtab->state().fields();
        if (vtab->fields.empty())
            vtab->unreadable = cannotReadTable(vtab->state().fileName()) + "it has no columns";
    } catch (const std::exception& e) {
        vtab->unreadable = e.what();
    }
    // Columns SQLite refuses (two with one name, say) make the table unusable,
    // not the folder.
    if (vtab->unreadable.empty()
        && sqlite3_declare_vtab(db, declaration(vtab->fields).c_str()) != SQLITE_OK)
        vtab->unreadable = cannotReadTable(vtab->state().fileName())
            + "its columns are no SQL table's: " + sqlite3_errmsg(db);
    if (!vtab->unreadable.empty()) {
        const int rc = sqlite3_declare_vtab(db, "CREATE TABLE x(unreadable)");
        if (rc != SQLITE_OK) {
            *error = sqlite3_mprintf("%s", sqlite3_errmsg(db));
            return rc;
        }
    }
    *out = &vtab.release()->base;
    return SQLITE_OK;
}

// Makes the file of a table that CREATE TABLE names, then the table over it.
int create(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out,
           char** error)
{
    const std::string kind = argc > 3 ? argv[3] : "";
    if (kind != "new" && kind != "new_as")
        return connect(db, aux, argc, argv, out, error);
    Folder& folder = folderOf(aux);
    const std::string name = argv[2];
    try {
        if (!isNewTableFileName(name))
            throw Error(cannotWriteTable(name) + "a new table file is named .csv, .tsv or .dbf");
        std::vector<std::string> arguments(argv + 4, argv + argc);
        NewTable table;
        if (kind == "new") {
            table = newTableOf(arguments);
        } else {
            std::string select;
            for (const std::string& part : arguments)
                select += (select.empty() ? "" : ",") + part;
            table = newTableOfSelect(db, select);
        }
        const std::filesystem::path path = folder.tables->directory() / name;
        createTableFile(path, table, folder.tables->options());
        folder.transaction.made(folder.tables->add(name), path);
    } catch (const std::exception& e) {
        *error = sqlite3_mprintf("%s", e.what());
        return SQLITE_ERROR;
    }
    const std::string index = std::to_string(folder.tables->size() - 1);
    const char* const connectArgs[] = {argv[0], argv[1], argv[2], index.c_str()};
    return connect(db, aux, 4, connectArgs, out, error);
}

int disconnect(sqlite3_vtab* v)
{
    delete &vtabOf(v);
    return SQLITE_OK;
}

// DROP TABLE: refused, so that a mistyped statement never deletes a file.
int destroy(sqlite3_vtab* v)
{
    return fail(v, "cannot drop table '" + vtabOf(v).state().fileName() + "': it is a file of the "
                   "folder, and Tarnwick does not delete files; to drop the table, remove the file itself");
}

// The scan checks the constraints it can and stops after a LIMIT (scanplan.h).
int bestIndex(sqlite3_vtab* v, sqlite3_index_info* info)
{
    FileVtab& vtab = vtabOf(v);
    if (!vtab.unreadable.empty())
        return fail(v, vtab.unreadable);
    return planScan(info, vtab.fields);
}

int open(sqlite3_vtab* v, sqlite3_vtab_cursor** out)
{
    FileVtab& vtab = vtabOf(v);
    if (!vtab.unreadable.empty())
        return fail(v, vtab.unreadable);
    *out = &(new CursorHandle{{}, FileCursor(vtab.state(), vtab.fields)})->base;
    return SQLITE_OK;
}

int close(sqlite3_vtab_cursor* c)
{
    delete reinterpret_cast<CursorHandle*>(c);
    return SQLITE_OK;
}

int filter(sqlite3_vtab_cursor* c, int, const char* idxStr, int argc, sqlite3_value** argv)
{
    return guarded(c->pVtab, [&] {
        const ScanArguments arguments = scanArguments(idxStr, argc, argv);
        cursorOf(c).start(arguments.constraints, arguments.limit);
    });
}

int next(sqlite3_vtab_cursor* c)
{
    return guarded(c->pVtab, [&] { cursorOf(c).next(); });
}

int eof(sqlite3_vtab_cursor* c)
{
    return cursorOf(c).atEnd();
}

int column(sqlite3_vtab_cursor* c, sqlite3_context* context, int index)
{
    return guarded(c->pVtab, [&] { cursorOf(c).result(context, index); });
}

int rowid(sqlite3_vtab_cursor* c, sqlite3_int64* out)
{
    *out = cursorOf(c).rowid();
    return SQLITE_OK;
}

int update(sqlite3_vtab* v, int argc, sqlite3_value** argv, sqlite3_int64* newRowid)
{
    FileVtab& vtab = vtabOf(v);
    if (!vtab.unreadable.empty())
        return fail(v, vtab.unreadable);
    TableState& state = vtab.state();
    return guarded(v, [&] {
        vtab.folder->transaction.join(vtab.table);
        if (argc == 1) {
            state.remove(sqlite3_value_int64(argv[0]));
            return SQLITE_OK;
        }
        Record values;
        for (int i = 2; i < argc; ++i)
            values.push_back(cellOf(argv[i]));
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
            *newRowid = state.insert(std::move(values));
            return SQLITE_OK;
        }
        const std::int64_t id = sqlite3_value_int64(argv[0]);
        if (sqlite3_value_int64(argv[1]) != id)
            return fail(v, cannotWriteTable(state.fileName())
                               + "the rowid of a row of a table file cannot be changed");
        state.update(id, std::move(values));
        return SQLITE_OK;
    });
}

int begin(sqlite3_vtab* v)
{
    FileVtab& vtab = vtabOf(v);
    return guarded(v, [&] { vtab.folder->transaction.begin(vtab.table); });
}

int sync(sqlite3_vtab* v)
{
    FileVtab& vtab = vtabOf(v);
    return guarded(v, [&] { vtab.folder->transaction.sync(vtab.table); });
}

int commit(sqlite3_vtab* v)
{
    FileVtab& vtab = vtabOf(v);
    return guarded(v, [&] { vtab.folder->transaction.commit(vtab.table); });
}

int rollback(sqlite3_vtab* v)
{
    FileVtab& vtab = vtabOf(v);
    return guarded(v, [&] { vtab.folder->transaction.rollback(vtab.table); });
}

int savepoint(sqlite3_vtab* v, int level)
{
    return guarded(v, [&] { vtabOf(v).state().savepoint(level); });
}

int release(sqlite3_vtab* v, int level)
{
    return guarded(v, [&] { vtabOf(v).state().release(level); });
}

int rollbackTo(sqlite3_vtab* v, int level)
{
    return guarded(v, [&] { vtabOf(v).state().rollbackTo(level); });
}

sqlite3_module makeModule()
{
    sqlite3_module m{};
    m.iVersion = 2;
    m.xCreate = create;
    m.xConnect = connect;
    m.xBestIndex = bestIndex;
    m.xDisconnect = disconnect;
    m.xDestroy = destroy;
    m.xOpen = open;
    m.xClose = close;
    m.xFilter = filter;
    m.xNext = next;
    m.xEof = eof;
    m.xColumn = column;
    m.xRowid = rowid;
    m.xUpdate = update;
    m.xBegin = begin;
    m.xSync = sync;
    m.xCommit = commit;
    m.xRollback = rollback;
    m.xSavepoint = savepoint;
    m.xRelease = release;
    m.xRollbackTo = rollbackTo;
    return m;
}

const sqlite3_module module = makeModule();

} // namespace

void registerFileTableModule(sqlite3* db, std::shared_ptr<TableStates> tables)
{
    auto folder = std::make_shared<Folder>(Folder{std::move(tables), FolderTransaction(db)});
    const int rc = sqlite3_create_module_v2(db, fileTableModule, &module, new FolderRef(folder),
                                            deleteFolderRef);
    if (rc != SQLITE_OK)
        throw Error(std::string("cannot register the table-file module: ") + sqlite3_errstr(rc));
}

void installFileTables(sqlite3* db, const std::vector<FileTableName>& tables)
{
    std::string sql;
    for (const FileTableName& named : tables)
        sql += "CREATE VIRTUAL TABLE IF NOT EXISTS temp." + quotedIdentifier(named.name) + " USING "
            + fileTableModule + "(" + std::to_string(named.table) + ");";
    if (sql.empty())
        return;
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string text = error ? error : "";
    sqlite3_free(error);
    if (rc != SQLITE_OK)
        throw Error("cannot make the tables of the folder's files: " + text);
}

bool hasFileTableModule(sqlite3* db)
{
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM pragma_module_list WHERE name = ?1", -1, &raw, nullptr)
        != SQLITE_OK)
        return false;
    const SqliteStatementPtr statement(raw, &sqlite3_finalize);
    sqlite3_bind_text(raw, 1, fileTableModule, -1, SQLITE_STATIC);
    return sqlite3_step(raw) == SQLITE_ROW;
}


} // namespace engine::files
