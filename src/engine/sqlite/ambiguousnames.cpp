#include "engine/sqlite/ambiguousnames.h"

#include "engine/error.h"
#include "engine/sql/quotedvalue.h"
#include "engine/sql/sqlidentifier.h"
#include "engine/sqlitehandles.h"

#include <cstdlib>
#include <memory>
#include <set>

namespace engine {

namespace {

constexpr const char* moduleName = "tarnwick_ambiguous_name";

// The texts of one column of the rows of sql; none when it fails.
std::vector<std::string> columnOf(sqlite3* db, const std::string& sql, int column)
{
    sqlite3_stmt* raw = nullptr;
    std::vector<std::string> values;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        return values;
    SqliteStatementPtr statement(raw, &sqlite3_finalize);
    while (sqlite3_step(raw) == SQLITE_ROW)
        if (const unsigned char* text = sqlite3_column_text(raw, column))
            values.emplace_back(reinterpret_cast<const char*>(text));
    return values;
}

std::string messageFor(const std::string& name, const std::vector<const DatabaseFile*>& holders)
{
    std::vector<std::string> files;
    std::vector<std::string> qualified;
    for (const DatabaseFile* f : holders) {
        files.push_back(quotedValue(f->path.filename().string()));
        qualified.push_back(qualifiedTableName(f->schema, name));
    }
    return sharedNameMessage(name, files, qualified, "qualify the name with its file");
}

// The tables and views that more than one file holds (a view whose columns
// cannot be read adds none).
std::vector<NameMark> sharedNames(sqlite3* db, const std::vector<DatabaseFile>& files)
{
    std::map<std::string, std::pair<std::string, std::vector<const DatabaseFile*>>> holders;
    for (const DatabaseFile& f : files)
        for (const std::string& name :
             columnOf(db, "SELECT name FROM " + quotedIdentifier(f.schema)
                              + ".sqlite_master WHERE type IN ('table', 'view') AND name NOT "
                                "LIKE 'sqlite\\_%' ESCAPE '\\'", 0)) {
            auto& [spelling, in] = holders[lowerAscii(name)];
            if (in.empty())
                spelling = name;
            in.push_back(&f);
        }
    std::vector<NameMark> shared;
    for (const auto& [key, holder] : holders) {
        const auto& [name, in] = holder;
        if (in.size() < 2)
            continue;
        NameMark s{name, {}, messageFor(name, in)};
        std::set<std::string> seen;
        for (const DatabaseFile* f : in)
            for (const std::string& column :
                 columnOf(db, "PRAGMA " + quotedIdentifier(f->schema) + ".table_info("
                                  + quotedIdentifier(name) + ")", 1))
                if (seen.insert(lowerAscii(column)).second)
                    s.columns.push_back(column);
        shared.push_back(std::move(s));
    }
    return shared;
}

// --- the module of the marking tables ----------------------------------------

struct MarkVtab {
    sqlite3_vtab base{};
    const std::vector<NameMark>* shared;
    std::size_t index;
};

int fail(sqlite3_vtab* v, const std::string& message)
{
    sqlite3_free(v->zErrMsg);
    v->zErrMsg = sqlite3_mprintf("%s", message.c_str());
    return SQLITE_ERROR;
}

int failWithMessage(sqlite3_vtab* v)
{
    const auto* mark = reinterpret_cast<MarkVtab*>(v);
    return fail(v, (*mark->shared)[mark->index].message);
}

// argv[3] is the index of the name in the module's list.
int connect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out,
            char** error)
{
    const auto& shared = *static_cast<const std::vector<NameMark>*>(aux);
    const std::size_t index = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : shared.size();
    if (index >= shared.size()) {
        *error = sqlite3_mprintf("no such shared name");
        return SQLITE_ERROR;
    }
    std::string declaration;
    for (const std::string& column : shared[index].columns)
        declaration += (declaration.empty() ? "" : ", ") + quotedIdentifier(column);
    if (declaration.empty())
        declaration = quotedIdentifier("rowid");
    const int rc = sqlite3_declare_vtab(db, ("CREATE TABLE x(" + declaration + ")").c_str());
    if (rc != SQLITE_OK)
        return rc;
    auto* v = new MarkVtab;
    v->shared = &shared;
    v->index = index;
    *out = &v->base;
    return SQLITE_OK;
}

int disconnect(sqlite3_vtab* v)
{
    sqlite3_free(v->zErrMsg);
    delete reinterpret_cast<MarkVtab*>(v);
    return SQLITE_OK;
}

int destroy(sqlite3_vtab* v)
{
    return failWithMessage(v);
}

int bestIndex(sqlite3_vtab* v, sqlite3_index_info*)
{
    return failWithMessage(v);
}

int openCursor(sqlite3_vtab* v, sqlite3_vtab_cursor**)
{
    return failWithMessage(v);
}

int closeCursor(sqlite3_vtab_cursor*)
{
    return SQLITE_OK;
}

int filter(sqlite3_vtab_cursor*, int, const char*, int, sqlite3_value**)
{
    return SQLITE_ERROR;
}

int next(sqlite3_vtab_cursor*)
{
    return SQLITE_ERROR;
}

int eof(sqlite3_vtab_cursor*)
{
    return 1;
}

int column(sqlite3_vtab_cursor*, sqlite3_context*, int)
{
    return SQLITE_ERROR;
}

int rowid(sqlite3_vtab_cursor*, sqlite3_int64*)
{
    return SQLITE_ERROR;
}

int update(sqlite3_vtab* v, int, sqlite3_value**, sqlite3_int64*)
{
    return failWithMessage(v);
}

int rename(sqlite3_vtab* v, const char*)
{
    return failWithMessage(v);
}

sqlite3_module makeModule()
{
    sqlite3_module m{};
    m.xCreate = connect;
    m.xConnect = connect;
    m.xBestIndex = bestIndex;
    m.xDisconnect = disconnect;
    m.xDestroy = destroy;
    m.xOpen = openCursor;
    m.xClose = closeCursor;
    m.xFilter = filter;
    m.xNext = next;
    m.xEof = eof;
    m.xColumn = column;
    m.xRowid = rowid;
    m.xUpdate = update;
    m.xRename = rename;
    return m;
}

const sqlite3_module module = makeModule();

} // namespace

AmbiguousNames::AmbiguousNames(sqlite3* db, std::vector<DatabaseFile> files)
    : db_(db), files_(std::move(files)), shared_(new std::vector<NameMark>)
{
    const int rc = sqlite3_create_module_v2(db, moduleName, &module, shared_, [](void* p) {
        delete static_cast<std::vector<NameMark>*>(p);
    });
    if (rc != SQLITE_OK)
        throw Error(std::string("cannot register the module for shared table names: ")
                    + sqlite3_errstr(rc));
}

void AmbiguousNames::markFolderNames(const std::vector<NameMark>& marks)
{
    for (const NameMark& m : marks) {
        const std::string key = lowerAscii(m.name);
        if (indexes_.count(key))
            continue;
        indexes_[key] = shared_->size();
        messages_[key] = m.message;
        folderNames_.insert(key);
        shared_->push_back(m);
        create(m.name, indexes_[key]);
    }
}

void AmbiguousNames::create(const std::string& name, std::size_t index)
{
    const std::string sql = "CREATE VIRTUAL TABLE temp." + quotedIdentifier(name) + " USING "
        + moduleName + "(" + std::to_string(index) + ")";
    char* error = nullptr;
    const int created = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
    const std::string text = error ? error : "";
    sqlite3_free(error);
    if (created != SQLITE_OK)
        throw Error("cannot mark the table name " + quotedValue(name)
                    + " that several files hold: " + text);
}

void AmbiguousNames::mark()
{
    std::vector<NameMark> shared = sharedNames(db_, files_);
    if (shared.empty())
        return; // and the temp schema stays unopened
    std::set<std::string> inTemp;
    for (const std::string& name :
         columnOf(db_, "SELECT name FROM temp.sqlite_master WHERE type = 'table'", 0))
        inTemp.insert(lowerAscii(name));
    for (NameMark& s : shared) {
        const std::string key = lowerAscii(s.name);
        if (folderNames_.count(key))
            continue; // the folder's own mark names these files too
        const auto known = indexes_.find(key);
        if (known != indexes_.end()) {
            (*shared_)[known->second].message = s.message;
            messages_[key] = s.message;
            if (inTemp.count(key))
                continue;
        } else if (inTemp.count(key)) {
            continue; // a temp table of the user's has the name, and shadows the files' tables
        }
        // A mark lost to a rolled-back transaction is made anew, with its old index.
        const std::size_t index = known != indexes_.end() ? known->second : shared_->size();
        if (known == indexes_.end())
            shared_->push_back(s);
        else
            (*shared_)[index] = s;
        indexes_[key] = index;
        messages_[key] = s.message;
        create(s.name, index);
    }
}

const std::string* AmbiguousNames::messageFor(const std::string& name) const
{
    const auto found = messages_.find(lowerAscii(name));
    return found == messages_.end() ? nullptr : &found->second;
}


} // namespace engine
