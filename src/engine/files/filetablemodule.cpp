#include "engine/files/filetablemodule.h"
#include "engine/files/tableformats.h"
#include "engine/files/tablefileerror.h"

#include "engine/files/commitjournal.h"
#include "engine/files/valuetext.h"

#include "engine/error.h"
#include "engine/sqlidentifier.h"
#include "engine/interruptflag.h"

#include "engine/files/newtablefile.h"
#include "engine/files/tablefilestatement.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace engine::files {

namespace {

using Tables = std::vector<std::shared_ptr<TableState>>;

struct FileVtab;

// The folder's tables, and the ones that the open transaction writes: their
// files are put in place together, once the last of them is prepared. New
// table files go into `directory`.
struct FolderTables {
    Tables tables;
    std::vector<FileVtab*> begun;  // in the order of their first write
    std::vector<FileVtab*> synced; // prepared for the commit
    sqlite3* db = nullptr;
    std::filesystem::path directory;
    FileOptions options;
};

// The connections the module is registered on.
std::mutex registeredLock;
std::set<sqlite3*> registered;

struct FileVtab {
    sqlite3_vtab base{};
    FolderTables* folder = nullptr;
    std::shared_ptr<TableState> state;
    std::vector<Field> fields;
    std::string unreadable; // why the table cannot be read, when it cannot
};

enum class Phase { Records, Appended, End };

struct FileCursor {
    sqlite3_vtab_cursor base{};
    std::shared_ptr<TableFile> version;
    std::unique_ptr<RecordReader> reader;
    bool pending = false; // whether the state's changes apply to this version
    Phase phase = Phase::End;
    std::int64_t rowid = 0;
    bool replaced = false;
    std::size_t appended = 0; // index of the next appended row
    std::vector<char> terminated; // the last text given to SQLite, NUL-terminated
    int filterColumn = -1;    // records whose value there cannot equal the filter's are skipped
    bool filterNumeric = false; // the column compares with numeric affinity
    int filterType = SQLITE_TEXT; // of the filter's value, after that affinity
    std::int64_t filterInteger = 0;
    double filterReal = 0;
    std::string filterText;
};

FileVtab& vtabOf(sqlite3_vtab* v)
{
    return *reinterpret_cast<FileVtab*>(v);
}

FileCursor& cursorOf(sqlite3_vtab_cursor* c)
{
    return *reinterpret_cast<FileCursor*>(c);
}

int fail(sqlite3_vtab* v, const std::string& message)
{
    sqlite3_free(v->zErrMsg);
    v->zErrMsg = sqlite3_mprintf("%s", message.c_str());
    return SQLITE_ERROR;
}

// Runs f, turning an Error (or any exception) into a failure of the call.
template <typename F>
int guarded(sqlite3_vtab* v, F&& f)
{
    try {
        return f();
    } catch (const Interrupted&) {
        return SQLITE_INTERRUPT;
    } catch (const std::bad_alloc&) {
        return SQLITE_NOMEM;
    } catch (const std::exception& e) {
        return fail(v, e.what());
    }
}

std::string declaration(const std::vector<Field>& fields)
{
    std::string sql = "CREATE TABLE x(";
    for (std::size_t i = 0; i < fields.size(); ++i)
        sql += (i ? ", " : "") + quotedIdentifier(fields[i].name) + " " + fields[i].sqlType;
    return sql + ")";
}

int connect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out,
            char** error)
{
    auto& folder = *static_cast<FolderTables*>(aux);
    const Tables& tables = folder.tables;
    const std::size_t index = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : tables.size();
    if (index >= tables.size()) {
        *error = sqlite3_mprintf("tarnwick_file: no table file number %s", argc > 3 ? argv[3] : "");
        return SQLITE_ERROR;
    }
    auto vtab = std::make_unique<FileVtab>();
    vtab->folder = &folder;
    vtab->state = tables[index];
    try {
        vtab->fields = vtab->state->current()->fields();
        if (vtab->fields.empty())
            vtab->unreadable = cannotReadTable(vtab->state->fileName()) + "it has no columns";
    } catch (const std::exception& e) {
        vtab->unreadable = e.what();
    }
    // Columns SQLite refuses (two with one name, say) make the table unusable,
    // not the folder.
    if (vtab->unreadable.empty()
        && sqlite3_declare_vtab(db, declaration(vtab->fields).c_str()) != SQLITE_OK)
        vtab->unreadable = cannotReadTable(vtab->state->fileName()) + "its columns are no SQL table's: "
            + sqlite3_errmsg(db);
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
    FolderTables& folder = *static_cast<FolderTables*>(aux);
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
        const std::filesystem::path path = folder.directory / name;
        createTableFile(path, table, folder.options);
        const FileOptions options = folder.options;
        folder.tables.push_back(std::make_shared<TableState>(
            path, [path, options] { return openTableFile(path, options); }));
    } catch (const std::exception& e) {
        *error = sqlite3_mprintf("%s", e.what());
        return SQLITE_ERROR;
    }
    const std::string index = std::to_string(folder.tables.size() - 1);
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
    return fail(v, "cannot drop table '" + vtabOf(v).state->fileName() + "': it is a file of the "
                   "folder, and Tarnwick does not delete files; to drop the table, remove the file itself");
}

int bestIndex(sqlite3_vtab* v, sqlite3_index_info* info)
{
    FileVtab& vtab = vtabOf(v);
    if (!vtab.unreadable.empty())
        return fail(v, vtab.unreadable);
    info->estimatedCost = 1e6;
    info->estimatedRows = 1000000;
    // An equality on a TEXT or NUMERIC column lets the scan skip other
    // records without handing them to SQLite, which still checks each row it gets.
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& constraint = info->aConstraint[i];
        if (!constraint.usable || constraint.op != SQLITE_INDEX_CONSTRAINT_EQ || constraint.iColumn < 0
            || (vtab.fields[constraint.iColumn].sqlType != "TEXT"
                && vtab.fields[constraint.iColumn].sqlType != "NUMERIC")
            || sqlite3_stricmp(sqlite3_vtab_collation(info, i), "BINARY") != 0)
            continue;
        info->aConstraintUsage[i].argvIndex = 1;
        info->idxNum = constraint.iColumn + 1;
        info->estimatedCost = 1e5;
        info->estimatedRows = 10;
        break;
    }
    return SQLITE_OK;
}

int open(sqlite3_vtab* v, sqlite3_vtab_cursor** out)
{
    if (!vtabOf(v).unreadable.empty())
        return fail(v, vtabOf(v).unreadable);
    *out = &(new FileCursor)->base;
    return SQLITE_OK;
}

int close(sqlite3_vtab_cursor* c)
{
    delete &cursorOf(c);
    return SQLITE_OK;
}

// Whether the record the reader stands on is no row of the cursor: deleted
// by the transaction, or (unchanged) without the text the scan looks for.
bool skips(FileCursor& cursor, const TableState& state)
{
    const bool changes = cursor.pending && state.hasChanges();
    if (changes && state.isDeleted(cursor.rowid))
        return true;
    cursor.replaced = changes && state.replacement(cursor.rowid);
    if (cursor.filterColumn < 0 || cursor.replaced)
        return false;
    const Value value = cursor.reader->cell(cursor.filterColumn);
    if (cursor.filterType == SQLITE_TEXT)
        return value.type != ValueType::Text || value.bytes != cursor.filterText;
    // A number: a text of the file may still equal it once SQLite makes it a number.
    switch (value.type) {
    case ValueType::Integer:
        return cursor.filterType == SQLITE_INTEGER ? value.integer != cursor.filterInteger
                                                   : static_cast<double>(value.integer) != cursor.filterReal;
    case ValueType::Real:
        return value.real != (cursor.filterType == SQLITE_INTEGER
                                  ? static_cast<double>(cursor.filterInteger)
                                  : cursor.filterReal);
    case ValueType::Null:
        return true;
    default:
        return false;
    }
}

// Takes the value an equality compares the column with, as SQLite compares
// it: a text becomes a number first where the column has NUMERIC affinity.
bool takeFilter(FileCursor& cursor, const Field& field, sqlite3_value* given)
{
    sqlite3_value* value = sqlite3_value_dup(given);
    if (!value)
        return false;
    cursor.filterNumeric = field.sqlType == "NUMERIC";
    cursor.filterType = cursor.filterNumeric ? sqlite3_value_numeric_type(value)
                                             : sqlite3_value_type(value);
    bool usable = true;
    if (cursor.filterType == SQLITE_TEXT)
        cursor.filterText.assign(reinterpret_cast<const char*>(sqlite3_value_text(value)),
                                 static_cast<std::size_t>(sqlite3_value_bytes(value)));
    else if (cursor.filterType == SQLITE_INTEGER && cursor.filterNumeric)
        cursor.filterInteger = sqlite3_value_int64(value);
    else if (cursor.filterType == SQLITE_FLOAT && cursor.filterNumeric)
        cursor.filterReal = sqlite3_value_double(value);
    else
        usable = false;
    sqlite3_value_free(value);
    return usable;
}

// Moves the cursor to its next row: records of the file, then the rows the
// transaction appended.
void advance(FileCursor& cursor, const TableState& state)
{
    while (cursor.phase == Phase::Records) {
        if (!cursor.reader->next()) {
            cursor.phase = cursor.pending ? Phase::Appended : Phase::End;
            break;
        }
        cursor.rowid = cursor.reader->recordId();
        if (!skips(cursor, state))
            return;
    }
    if (cursor.phase != Phase::Appended)
        return;
    while (cursor.appended < state.appendedCount()) {
        const std::size_t index = cursor.appended++;
        if (state.appended(index)) {
            cursor.rowid = -static_cast<std::int64_t>(index) - 1;
            return;
        }
    }
    cursor.phase = Phase::End;
}

int filter(sqlite3_vtab_cursor* c, int column, const char*, int argc, sqlite3_value** argv)
{
    FileCursor& cursor = cursorOf(c);
    TableState& state = *vtabOf(c->pVtab).state;
    cursor.filterColumn = -1;
    if (column > 0 && argc == 1
        && takeFilter(cursor, vtabOf(c->pVtab).fields[column - 1], argv[0]))
        cursor.filterColumn = column - 1;
    return guarded(c->pVtab, [&] {
        state.refresh();
        cursor.version = state.current();
        cursor.reader = cursor.version->read();
        cursor.pending = true;
        cursor.phase = Phase::Records;
        cursor.appended = 0;
        cursor.replaced = false;
        advance(cursor, state);
        return SQLITE_OK;
    });
}

int next(sqlite3_vtab_cursor* c)
{
    FileCursor& cursor = cursorOf(c);
    TableState& state = *vtabOf(c->pVtab).state;
    return guarded(c->pVtab, [&] {
        // A commit since the scan began: the changes now pending are the next version's.
        if (cursor.pending && state.current() != cursor.version) {
            cursor.pending = false;
            cursor.replaced = false;
        }
        if (cursor.phase == Phase::Records)
            cursor.replaced = false;
        advance(cursor, state);
        return SQLITE_OK;
    });
}

int eof(sqlite3_vtab_cursor* c)
{
    return cursorOf(c).phase == Phase::End;
}

void resultCell(sqlite3_context* context, const CellValue& value, const std::string& sqlType)
{
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
        if (sqlType == "TEXT") {
            const std::string text = textOfInteger(*i);
            sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_result_int64(context, *i);
        }
    } else if (const auto* r = std::get_if<double>(&value)) {
        if (sqlType == "TEXT") {
            const std::string text = textOfReal(*r);
            sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_result_double(context, *r);
        }
    } else if (const auto* t = std::get_if<std::string>(&value)) {
        sqlite3_result_text(context, t->data(), static_cast<int>(t->size()), SQLITE_TRANSIENT);
    } else if (const auto* b = std::get_if<Blob>(&value)) {
        sqlite3_result_blob(context, b->bytes.data(), static_cast<int>(b->bytes.size()),
                            SQLITE_TRANSIENT);
    } else {
        sqlite3_result_null(context);
    }
}

template <typename Word>
Word load(const char* at)
{
    Word w;
    std::memcpy(&w, at, sizeof w);
    return w;
}

template <typename Word>
void store(char* at, Word w)
{
    std::memcpy(at, &w, sizeof w);
}

template <typename Word>
bool hasZeroByte(Word w)
{
    constexpr Word ones = static_cast<Word>(0x0101010101010101);
    constexpr Word highs = static_cast<Word>(0x8080808080808080);
    return ((w - ones) & ~w & highs) != 0;
}

// Copies a text of one to two words into out and puts a NUL after it, in
// two overlapping words each way; false when the text holds a NUL itself.
template <typename Word>
bool copyShort(std::string_view text, char* out)
{
    const std::size_t n = text.size();
    const Word first = load<Word>(text.data());
    const Word last = load<Word>(text.data() + n - sizeof(Word));
    store(out, first);
    store(out + n - sizeof(Word), last);
    out[n] = '\0';
    return !hasZeroByte(first) && !hasZeroByte(last);
}

// Copies text into terminated and puts a NUL after it; false when the text
// holds a NUL itself. Texts of up to 16 bytes, nearly every cell, are
// copied and checked without a call.
bool copyTerminated(std::string_view text, std::vector<char>& terminated)
{
    const std::size_t n = text.size();
    if (terminated.size() <= std::max<std::size_t>(n, 16))
        terminated.resize(std::max<std::size_t>(n, 16) + 1);
    char* out = terminated.data();
    if (n >= 8 && n <= 16)
        return copyShort<std::uint64_t>(text, out);
    if (n >= 4 && n < 8)
        return copyShort<std::uint32_t>(text, out);
    if (n < 4) {
        for (std::size_t i = 0; i < n; ++i)
            if ((out[i] = text[i]) == '\0')
                return false;
    } else {
        if (std::memchr(text.data(), 0, n))
            return false;
        std::memcpy(out, text.data(), n);
    }
    out[n] = '\0';
    return true;
}

// Sets the result to text. Text without a NUL goes to SQLite terminated, as
// SQLite then keeps it in the register's own memory, which each row reuses;
// unterminated text it would copy again for every caller that reads it.
void resultText(sqlite3_context* context, std::string_view text, std::vector<char>& terminated)
{
    if (copyTerminated(text, terminated))
        sqlite3_result_text(context, terminated.data(), -1, SQLITE_TRANSIENT);
    else
        sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

void resultValue(sqlite3_context* context, const Value& value, std::vector<char>& terminated)
{
    switch (value.type) {
    case ValueType::Null:
        sqlite3_result_null(context);
        break;
    case ValueType::Integer:
        sqlite3_result_int64(context, value.integer);
        break;
    case ValueType::Real:
        sqlite3_result_double(context, value.real);
        break;
    case ValueType::Text:
    case ValueType::Decimal: // SQLite has no decimals; the text keeps every digit
        resultText(context, value.bytes, terminated);
        break;
    case ValueType::Blob:
        sqlite3_result_blob(context, value.bytes.data(), static_cast<int>(value.bytes.size()),
                            SQLITE_TRANSIENT);
        break;
    }
}

int column(sqlite3_vtab_cursor* c, sqlite3_context* context, int index)
{
    FileCursor& cursor = cursorOf(c);
    FileVtab& vtab = vtabOf(c->pVtab);
    return guarded(c->pVtab, [&] {
        const PendingRow* row = nullptr;
        if (cursor.phase == Phase::Appended)
            row = vtab.state->appended(static_cast<std::size_t>(-cursor.rowid - 1));
        else if (cursor.replaced)
            row = vtab.state->replacement(cursor.rowid);
        if (row)
            resultCell(context, row->values.at(index), vtab.fields[index].sqlType);
        else if (cursor.phase == Phase::Appended)
            sqlite3_result_null(context);
        else {
            resultValue(context, cursor.reader->cell(index), cursor.terminated);
        }
        return SQLITE_OK;
    });
}

int rowid(sqlite3_vtab_cursor* c, sqlite3_int64* out)
{
    *out = cursorOf(c).rowid;
    return SQLITE_OK;
}

CellValue cellOf(sqlite3_value* value)
{
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return static_cast<std::int64_t>(sqlite3_value_int64(value));
    case SQLITE_FLOAT:
        return sqlite3_value_double(value);
    case SQLITE_TEXT:
        return std::string(reinterpret_cast<const char*>(sqlite3_value_text(value)),
                           static_cast<std::size_t>(sqlite3_value_bytes(value)));
    case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_value_blob(value));
        return Blob{std::string(data ? data : "", static_cast<std::size_t>(sqlite3_value_bytes(value)))};
    }
    default:
        return std::monostate{};
    }
}

int update(sqlite3_vtab* v, int argc, sqlite3_value** argv, sqlite3_int64* newRowid)
{
    FileVtab& vtab = vtabOf(v);
    if (!vtab.unreadable.empty())
        return fail(v, vtab.unreadable);
    TableState& state = *vtab.state;
    return guarded(v, [&] {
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

void forget(std::vector<FileVtab*>& vtabs, FileVtab* vtab)
{
    vtabs.erase(std::remove(vtabs.begin(), vtabs.end(), vtab), vtabs.end());
}

// Leaves the transaction: its commit or rollback reached this table.
void leave(FileVtab& vtab)
{
    forget(vtab.folder->begun, &vtab);
    forget(vtab.folder->synced, &vtab);
}

// Puts the prepared files of every table the transaction wrote in place,
// all of them or none.
void installPrepared(const FolderTables& folder)
{
    std::vector<FileCommit*> commits;
    for (const FileVtab* vtab : folder.begun)
        if (FileCommit* prepared = vtab->state->prepared();
            prepared && std::find(commits.begin(), commits.end(), prepared) == commits.end())
            commits.push_back(prepared);
    installCommits(commits);
}

int begin(sqlite3_vtab* v)
{
    return guarded(v, [&] {
        FileVtab& vtab = vtabOf(v);
        vtab.state->refresh();
        if (std::find(vtab.folder->begun.begin(), vtab.folder->begun.end(), &vtab)
            == vtab.folder->begun.end())
            vtab.folder->begun.push_back(&vtab);
        return SQLITE_OK;
    });
}

// The last point where a commit can fail: SQLite ignores what xCommit
// returns. So the files are written here, and once every table of the
// transaction has its new version, all are put in place here too.
int sync(sqlite3_vtab* v)
{
    return guarded(v, [&] {
        FileVtab& vtab = vtabOf(v);
        vtab.state->prepareCommit();
        vtab.folder->synced.push_back(&vtab);
        if (vtab.folder->synced.size() == vtab.folder->begun.size())
            installPrepared(*vtab.folder);
        return SQLITE_OK;
    });
}

int commit(sqlite3_vtab* v)
{
    leave(vtabOf(v));
    return guarded(v, [&] {
        vtabOf(v).state->commit();
        return SQLITE_OK;
    });
}

int rollback(sqlite3_vtab* v)
{
    return guarded(v, [&] {
        leave(vtabOf(v));
        vtabOf(v).state->rollback();
        return SQLITE_OK;
    });
}

int savepoint(sqlite3_vtab* v, int level)
{
    return guarded(v, [&] {
        vtabOf(v).state->savepoint(level);
        return SQLITE_OK;
    });
}

int release(sqlite3_vtab* v, int level)
{
    return guarded(v, [&] {
        vtabOf(v).state->release(level);
        return SQLITE_OK;
    });
}

int rollbackTo(sqlite3_vtab* v, int level)
{
    return guarded(v, [&] {
        vtabOf(v).state->rollbackTo(level);
        return SQLITE_OK;
    });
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

void registerFileTableModule(sqlite3* db, std::vector<std::shared_ptr<TableState>> tables,
                             std::filesystem::path directory, FileOptions options)
{
    auto* aux = new FolderTables{std::move(tables), {}, {}, db, std::move(directory), std::move(options)};
    {
        const std::lock_guard lock(registeredLock);
        registered.insert(db);
    }
    const int rc = sqlite3_create_module_v2(db, fileTableModule, &module, aux, [](void* p) {
        auto* folder = static_cast<FolderTables*>(p);
        {
            const std::lock_guard lock(registeredLock);
            registered.erase(folder->db);
        }
        delete folder;
    });
    if (rc != SQLITE_OK)
        throw Error(std::string("cannot register the table-file module: ") + sqlite3_errstr(rc));
}

bool hasFileTableModule(sqlite3* db)
{
    const std::lock_guard lock(registeredLock);
    return registered.count(db) != 0;
}

} // namespace engine::files
