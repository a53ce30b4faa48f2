#include "engine/sqlite/sqlitestatementhandle.h"

#include "engine/sqlite/sqlitedatabase.h"

namespace engine {

StatementHandle::StatementHandle(std::shared_ptr<SqliteDatabase> database,
                                 sqlite3_stmt* statement)
    : database_(std::move(database)), statement_(statement)
{
    database_->add(this);
}

StatementHandle::~StatementHandle()
{
    if (!statement_)
        return;
    database_->remove(this);
    sqlite3_finalize(statement_);
}

void StatementHandle::finalizeForClose()
{
    sqlite3_finalize(statement_);
    statement_ = nullptr;
    inUse_ = false;
}

} // namespace engine
