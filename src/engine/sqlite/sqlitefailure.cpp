#include "engine/sqlite/sqlitefailure.h"

#include "engine/sql/quotedvalue.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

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
    // SQLite's text repeats names from the statement ("no such table: x").
    const std::string reason = shortenedValue(text ? text : sqlite3_errstr(rc), engineTextCharacterLimit);
    // A double-quoted text is a name here, though other programs' SQLite forgive it.
    if (reason.starts_with("no such column: "))
        return doing + ": " + reason + " (a text is written in single quotes: 'text')";
    return doing + ": " + reason;
}

namespace {

// Whether the file's header says WAL: its write and read versions are 2.
bool inWalMode(const std::string& path)
{
    char header[20] = {};
    std::ifstream file(path, std::ios::binary);
    return file.read(header, sizeof header) && header[18] == 2 && header[19] == 2;
}

} // namespace

std::string sqliteOpenFailure(sqlite3* db, int rc, const std::string& path)
{
    const std::string doing = "cannot open " + quotedValue(path);
    if ((rc & 0xff) != SQLITE_CANTOPEN || !inWalMode(path))
        return sqliteFailure(db, rc, doing);
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (::access(folder.c_str(), W_OK) == 0)
        return sqliteFailure(db, rc, doing);
    return doing + ": its folder " + quotedValue(folder) + " is read-only, and a database in "
        "WAL mode needs to write its -wal and -shm files beside it; make the folder writable, "
        "or take the database out of WAL mode (PRAGMA journal_mode = DELETE) where it can be "
        "written";
}

} // namespace engine
