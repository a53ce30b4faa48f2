#include "sqlitefailure.h"

namespace engine {

std::string sqliteFailure(sqlite3* db, int rc, const std::string& doing)
{
    if ((rc & 0xff) == SQLITE_BUSY)
        return doing + ": the database is locked by another program (waited "
            + std::to_string(busyTimeoutMilliseconds / 1000)
            + " seconds); try again when it has finished";
    const char* text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    return doing + ": " + (text ? text : sqlite3_errstr(rc));
}

} // namespace engine
