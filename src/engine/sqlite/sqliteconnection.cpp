#include "engine/sqlite/sqliteconnection.h"

#include "engine/sqlite/sqlitedatabase.h"
#include "engine/sqlite/sqlitescript.h"
#include "engine/sqlite/sqlitestatement.h"
#include "engine/sqlite/sqlitetablelist.h"

namespace engine {

SqliteConnection::SqliteConnection(std::shared_ptr<SqliteDatabase> database)
    : database_(std::move(database))
{
}

SqliteConnection::~SqliteConnection()
{
    close();
}

std::unique_ptr<Statement> SqliteConnection::prepare(const std::string& text)
{
    return std::make_unique<SqliteStatement>(database_, text);
}

std::vector<TextSpan> SqliteConnection::splitStatements(const std::string& text) const
{
    return sqliteStatements(text);
}

bool SqliteConnection::isOpen() const
{
    return database_->isOpen();
}

void SqliteConnection::close()
{
    database_->close();
}

void SqliteConnection::interrupt()
{
    database_->interrupt();
}

} // namespace engine

namespace engine {

std::vector<ListedTable> SqliteConnection::tables(TableDetail detail)
{
    return sqliteTableList(*database_, detail == TableDetail::Problems);
}

} // namespace engine
