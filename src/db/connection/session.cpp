#include "db/connection/session.h"

#include "db/connection/database.h"

TSession& TSession::defaultSession()
{
    static TSession session;
    return session;
}

void TSession::addDatabase(TDatabase* database)
{
    if (!databases_.contains(database))
        databases_.append(database);
}

void TSession::removeDatabase(TDatabase* database)
{
    databases_.removeAll(database);
}

// An empty session name means the default session, as it does for a query.
static bool belongsTo(const TDatabase& database, const QString& sessionName)
{
    return database.sessionName().isEmpty()
        || database.sessionName().compare(sessionName, Qt::CaseInsensitive) == 0;
}

TDatabase* TSession::findDatabase(const QString& databaseName) const
{
    for (TDatabase* database : databases_) {
        if (belongsTo(*database, sessionName())
            && database->databaseName().compare(databaseName, Qt::CaseInsensitive) == 0)
            return database;
    }
    return nullptr;
}
