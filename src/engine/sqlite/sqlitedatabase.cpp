#include "engine/sqlite/sqlitedatabase.h"

#include "engine/sqlite/ambiguousnames.h"
#include "engine/sqlite/sqlitestatementhandle.h"

#include "engine/files/vtab/filetablemodule.h"
#include "engine/files/vtab/tablestate.h"
#include "engine/files/vtab/tablefilestatement.h"
#include "engine/sql/quotedvalue.h"
#include "engine/sql/sqlidentifier.h"

#include <cstring>

#include <algorithm>

namespace engine {

SqliteDatabase::SqliteDatabase(sqlite3* db, std::string definitionName)
    : db_(db), definitionName_(std::move(definitionName))
{
    sqlite3_set_authorizer(db_, &SqliteDatabase::authorize, this);
}

SqliteDatabase::~SqliteDatabase()
{
    close();
}

void SqliteDatabase::close()
{
    if (!db_)
        return;
    std::vector<StatementHandle*> statements;
    statements.swap(statements_);
    for (StatementHandle* s : statements)
        s->finalizeForClose();
    const std::lock_guard lock(closing_);
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

void SqliteDatabase::interrupt()
{
    const std::lock_guard lock(closing_);
    if (db_) {
        interrupt_.raise();
        sqlite3_interrupt(db_);
    }
}

void SqliteDatabase::setFolder(std::filesystem::path directory, files::FolderTables tables)
{
    folder_ = std::move(directory);
    folderTables_ = std::move(tables);
}

std::vector<files::FileTableName> SqliteDatabase::folderTablesNamed(const std::vector<std::string>& names) const
{
    std::vector<files::FileTableName> tables;
    for (const std::string& name : names)
        if (std::optional<files::FileTableName> found = folderTables_.named(name))
            tables.push_back(std::move(*found));
    return tables;
}

void SqliteDatabase::readFolderFile(std::size_t index, ListedTable& listed)
{
    files::TableState& state = *folderTables_.states().at(index);
    try {
        state.fields();
        if (state.current())
            listed.guess = state.current()->guess();
    } catch (const std::exception& e) {
        listed.problem = e.what();
    }
}

bool SqliteDatabase::isFolderName(const std::string& name) const
{
    return folderTables_.named(name).has_value();
}

int SqliteDatabase::folderFileColumns(std::size_t index)
{
    try {
        if (const std::size_t columns = folderTables_.states().at(index)->fields().size())
            return static_cast<int>(columns);
    } catch (const std::exception&) {
    }
    return 1; // the one column of a table that cannot be read
}

bool SqliteDatabase::isSharedName(const std::string& name) const
{
    return sharedNames_ && sharedNames_->messageFor(name);
}

void SqliteDatabase::guardInMemoryMain(std::string hint)
{
    guardHint_ = std::move(hint);
}

void SqliteDatabase::refuseSharedNames(std::unique_ptr<AmbiguousNames> names)
{
    sharedNames_ = std::move(names);
}

void SqliteDatabase::markSharedNames()
{
    if (sharedNames_ && db_)
        sharedNames_->mark();
}

namespace {

// The PRAGMAs whose argument is a table's name.
bool takesTableName(const char* pragma)
{
    for (const char* name : {"table_info", "table_xinfo", "index_list", "foreign_key_list",
                             "foreign_key_check"})
        if (sqlite3_stricmp(pragma, name) == 0)
            return true;
    return false;
}

} // namespace

// SQLITE_DENY, with the reason in refusal_, for a statement that reaches a
// shared name's mark without asking it anything; notes in schemaChange_ a
// statement that may make a name shared.
int SqliteDatabase::refuseSharedName(int action, const char* object, const char* detail,
                                     const char* schema)
{
    const bool inTemp = schema && sqlite3_stricmp(schema, "temp") == 0;
    const char* name = nullptr;
    if ((action == SQLITE_INSERT || action == SQLITE_DROP_VTABLE) && inTemp)
        name = object;
    else if (action == SQLITE_PRAGMA && !schema && object && takesTableName(object))
        name = detail;
    else if ((action == SQLITE_CREATE_TABLE || action == SQLITE_CREATE_VIEW) && !inTemp)
        schemaChange_ = true;
    else if (action == SQLITE_ALTER_TABLE)
        schemaChange_ = true;
    const std::string* message = name ? sharedNames_->messageFor(name) : nullptr;
    if (!message)
        return SQLITE_OK;
    refusal_ = "cannot prepare the statement: " + *message;
    return SQLITE_DENY;
}

// SQLITE_DENY, with the reason in refusal_, for DROP TABLE of a table file
// (a mistyped statement must never delete a user's file) and for a table
// file whose name is no file name of the folder.
int SqliteDatabase::refuseFileChange(int action, const char* object, const char* detail,
                                     const char* schema)
{
    const bool fileModule = detail && std::strcmp(detail, files::fileTableModule) == 0;
    const std::string name = object ? object : "";
    if (action == SQLITE_DROP_VTABLE && fileModule) {
        refusal_ = "cannot drop table " + quotedValue(name) + ": it is a file of the folder, and "
                   "Tarnwick does not delete files; to drop the table, remove the file itself";
        return SQLITE_DENY;
    }
    const bool makesFile = (action == SQLITE_CREATE_VTABLE && fileModule)
        || (action == SQLITE_CREATE_TABLE && hasFolder() && schema && sqlite3_stricmp(schema, "main") == 0
            && files::isNewTableFileName(name));
    if (!makesFile)
        return SQLITE_OK;
    if (const std::string problem = files::tableFileNameProblem(name); !problem.empty()) {
        refusal_ = "cannot create table " + quotedValue(name) + ": " + problem;
        return SQLITE_DENY;
    }
    return SQLITE_OK;
}

// SQLITE_DENY, with the reason in refusal_, for CREATE of an object in an
// in-memory main database, which would be lost on disconnect; a table file
// (CREATE TABLE "x.csv") goes to the folder instead.
int SqliteDatabase::guardMain(int action, const char* object, const char* detail, const char* schema)
{
    switch (action) {
    case SQLITE_CREATE_TABLE:
        if (hasFolder() && files::isNewTableFileName(object ? object : ""))
            return SQLITE_OK;
        break;
    case SQLITE_CREATE_INDEX: // the index of a table file's PRIMARY KEY or UNIQUE
        if (hasFolder() && detail && files::isNewTableFileName(kind_.createdTable())
            && sqlite3_stricmp(detail, kind_.createdTable().c_str()) == 0)
            return SQLITE_OK;
        break;
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VTABLE:
        break;
    default:
        return SQLITE_OK;
    }
    if (!schema || sqlite3_stricmp(schema, "main") != 0)
        return SQLITE_OK;
    refusal_ = "cannot create " + quotedValue(object ? object : "") +
        " in the main database: it is in memory and would be lost on disconnect; " + guardHint_;
    return SQLITE_DENY;
}

int SqliteDatabase::authorize(void* self, int action, const char* object, const char* detail,
                              const char* schema, const char* trigger)
{
    auto& database = *static_cast<SqliteDatabase*>(self);
    if (action == SQLITE_PRAGMA && !trigger && database.kind_.command().empty() && object
        && sqlite3_stricmp(object, "table_list") == 0) {
        database.tableList_.emplace();
        if (schema)
            database.tableList_->schema = schema;
        if (detail)
            database.tableList_->name = detail;
    }
    database.kind_.note(action, object, schema, trigger);
    if (database.refuseFileChange(action, object, detail, schema) == SQLITE_DENY)
        return SQLITE_DENY;
    if (database.sharedNames_ && database.refuseSharedName(action, object, detail, schema) == SQLITE_DENY)
        return SQLITE_DENY;
    if (database.guardHint_.empty())
        return SQLITE_OK;
    return database.guardMain(action, object, detail, schema);
}

void SqliteDatabase::add(StatementHandle* statement)
{
    statements_.push_back(statement);
}

void SqliteDatabase::remove(StatementHandle* statement)
{
    std::erase(statements_, statement);
}

} // namespace engine
