#include "engine/sqlite/sqlitedatabase.h"

#include "engine/sqlite/ambiguousnames.h"
#include "engine/sqlite/sqlitestatementhandle.h"

#include "engine/quotedvalue.h"

#include <algorithm>

namespace engine {

SqliteDatabase::SqliteDatabase(sqlite3* db, std::string definitionName)
    : db_(db), definitionName_(std::move(definitionName))
{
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

void SqliteDatabase::guardInMemoryMain(std::string hint)
{
    guardHint_ = std::move(hint);
    sqlite3_set_authorizer(db_, &SqliteDatabase::authorize, this);
}

void SqliteDatabase::refuseSharedNames(std::unique_ptr<AmbiguousNames> names)
{
    sharedNames_ = std::move(names);
    sqlite3_set_authorizer(db_, &SqliteDatabase::authorize, this);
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

int SqliteDatabase::authorize(void* self, int action, const char* object, const char* detail,
                              const char* schema, const char*)
{
    auto& database = *static_cast<SqliteDatabase*>(self);
    if (database.sharedNames_ && database.refuseSharedName(action, object, detail, schema) == SQLITE_DENY)
        return SQLITE_DENY;
    if (database.guardHint_.empty())
        return SQLITE_OK;
    switch (action) {
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_VIEW:
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VTABLE:
        break;
    default:
        return SQLITE_OK;
    }
    if (!schema || sqlite3_stricmp(schema, "main") != 0)
        return SQLITE_OK;
    database.refusal_ = "cannot create " + quotedValue(object ? object : "") +
        " in the main database: it is in memory and would be lost on disconnect; " +
        database.guardHint_;
    return SQLITE_DENY;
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
