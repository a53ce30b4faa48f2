#include "sqlitedata.h"

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

namespace {

struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Database = std::unique_ptr<sqlite3, CloseDatabase>;

Database openFile(const std::string& path, int flags)
{
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    Database owned(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error("cannot open '" + path + "': " + sqlite3_errmsg(db));
    return owned;
}

void exec(sqlite3* db, const std::string& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("'" + sql.substr(0, 60) + "...': " + message);
    }
}

std::int64_t rowCount(const std::string& path)
{
    if (!std::filesystem::exists(path))
        return -1;
    Database db = openFile(path, SQLITE_OPEN_READONLY);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db.get(), "SELECT max(id) FROM big", -1, &statement, nullptr) != SQLITE_OK)
        return -1;
    std::int64_t rows = -1;
    if (sqlite3_step(statement) == SQLITE_ROW)
        rows = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return rows;
}

} // namespace

void makeBigTable(const std::string& path, std::int64_t rows)
{
    if (rowCount(path) == rows)
        return;
    // Made beside its directory and moved in whole, so a directory never
    // holds a half-made database.
    const std::filesystem::path target(path);
    std::filesystem::create_directories(target.parent_path());
    const std::filesystem::path partial =
        target.parent_path().parent_path() / (target.parent_path().filename().string() + ".partial");
    std::filesystem::remove(partial);
    {
        Database db = openFile(partial.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        exec(db.get(), "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF;");
        exec(db.get(), "BEGIN");
        exec(db.get(), "CREATE TABLE big(id INTEGER PRIMARY KEY, name TEXT, amount REAL, day TEXT)");
        exec(db.get(),
             "INSERT INTO big WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                 + std::to_string(rows)
                 + ") SELECT i,"
                   " substr('abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_',"
                   " 1 + i % 31, 10 + i * 7 % 21),"
                   " (i % 100003) * 0.37 - 1000.5,"
                   " printf('%04d-%02d-%02d', 1990 + i % 35, 1 + i % 12, 1 + i % 28)"
                   " FROM n");
        exec(db.get(), "COMMIT");
    }
    std::filesystem::rename(partial, target);
}
