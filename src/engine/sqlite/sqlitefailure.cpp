#include "sqlitefailure.h"

namespace engine {

std::string sqliteFailure(sqlite3* db, int rc, const std::string& doing)
{
    if ((rc & 0xff) == SQLITE_BUSY)
        return doing + ": the database is locked by another program (waited "
            + std::to_string(busyTimeoutMilliseconds / 1000)
            + " seconds); try again when it has finished";
    // SQLite's own text ("attempt to write a readonly database") would send
    // the user looking for a permission that is not the problem.
    if (rc == SQLITE_READONLY_DBMOVED)
        return doing + ": the database file was moved or deleted while connected; choose the "
                       "database again";
    const char* text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return doing + ": " + (text ? text : sqlite3_errstr(rc));
}

} // namespace engine
