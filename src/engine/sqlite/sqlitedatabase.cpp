#include "engine/sqlite/sqlitedatabase.h"

#include "engine/sqlite/sqlitestatementhandle.h"

#include "engine/files/foldertables.h"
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

void SqliteDatabase::refuseSharedNames(std::map<std::string, std::string> messages)
{
    sharedNames_ = std::move(messages);
    sqlite3_set_authorizer(db_, &SqliteDatabase::authorize, this);
}

int SqliteDatabase::authorize(void* self, int action, const char* object, const char*,
                              const char* schema, const char*)
{
    auto& database = *static_cast<SqliteDatabase*>(self);
    if ((action == SQLITE_INSERT || action == SQLITE_DROP_VTABLE) && object && schema
        && sqlite3_stricmp(schema, "temp") == 0) {
        const auto shared = database.sharedNames_.find(files::lowerAscii(object));
        if (shared != database.sharedNames_.end()) {
            database.refusal_ = "cannot prepare the statement: " + shared->second;
            return SQLITE_DENY;
        }
    }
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
