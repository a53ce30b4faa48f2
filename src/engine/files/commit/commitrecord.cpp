#include "engine/files/commit/commitrecord.h"

#include "engine/error.h"
#include "engine/sql/quotedvalue.h"
#include "engine/sql/sqlidentifier.h"
#include "engine/sqlitehandles.h"

#include <initializer_list>
#include <vector>

namespace engine::files {

namespace {

constexpr int busyWait = 3000; // ms, as the connections wait

// Runs sql once on db with texts bound to ?1, ?2, ...; the result code of
// the last step (SQLITE_DONE or SQLITE_ROW when it ran).
int run(sqlite3* db, const std::string& sql, std::initializer_list<std::string> texts)
{
    sqlite3_stmt* raw = nullptr;
    const int prepared = sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr);
    const SqliteStatementPtr statement(raw, &sqlite3_finalize);
    if (prepared != SQLITE_OK)
        return prepared;
    int index = 1;
    for (const std::string& text : texts)
        sqlite3_bind_text(raw, index++, text.c_str(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    return sqlite3_step(raw);
}

std::string table(const std::string& schema)
{
    return quotedIdentifier(schema) + ".tarnwick_commit";
}

// How SQLite keeps the table's definition; a table of that name defined
// otherwise is the user's, and never read or changed here.
constexpr const char* definition = "CREATE TABLE tarnwick_commit(journal TEXT PRIMARY KEY)";

// Whether the database `schema` of db holds the table as Tarnwick makes it.
bool holdsRecords(sqlite3* db, const std::string& schema)
{
    return run(db, "SELECT 1 FROM " + quotedIdentifier(schema)
                       + ".sqlite_master WHERE type = 'table' AND name = 'tarnwick_commit' "
                         "AND sql = ?1", {definition}) == SQLITE_ROW;
}

// Opens database for writing (a hot journal of a crashed commit is rolled
// back on the first read), never creating it. Null when it cannot.
SqliteDatabasePtr openExisting(const std::filesystem::path& database)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(database.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW,
                                   nullptr);
    SqliteDatabasePtr db(raw, &sqlite3_close_v2);
    if (rc != SQLITE_OK)
        return SqliteDatabasePtr(nullptr, &sqlite3_close_v2);
    sqlite3_busy_timeout(raw, busyWait);
    return db;
}

} // namespace

void writeCommitRecord(sqlite3* db, const std::string& schema, const std::string& journal,
                       const std::string& replacing, const std::string& doing)
{
    const auto fail = [&] {
        return Error(doing + "cannot write the commit's record in database " + quotedValue(schema)
                     + ": " + sqlite3_errmsg(db) + "; nothing was written");
    };
    if (run(db, "CREATE TABLE IF NOT EXISTS " + table(schema) + "(journal TEXT PRIMARY KEY)", {})
        != SQLITE_DONE)
        throw fail();
    if (!holdsRecords(db, schema))
        throw Error(doing + "database " + quotedValue(schema) + " holds a table 'tarnwick_commit' "
                    "of its own, where Tarnwick keeps the records of its commits; rename that "
                    "table; nothing was written");
    if (!replacing.empty()
        && run(db, "DELETE FROM " + table(schema) + " WHERE journal = ?1", {replacing}) != SQLITE_DONE)
        throw fail();
    if (run(db, "INSERT INTO " + table(schema) + " VALUES (?1)", {journal}) != SQLITE_DONE)
        throw fail();
}

bool hasCommitRecord(const std::filesystem::path& database, const std::string& journal,
                     const std::string& doing)
{
    const std::string name = quotedValue(database.filename().string());
    const SqliteDatabasePtr db = openExisting(database);
    if (!db)
        throw Error(doing + "cannot open the database " + name + " that decides the journal '"
                    + journal + "'; nothing was changed; put the database back, or remove the "
                    "journal to open the folder with the table files as they were");
    int rc = run(db.get(), "SELECT 1 FROM main.sqlite_master", {});
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
        // No table of Tarnwick's: no commit of this journal ever reached the database.
        if (!holdsRecords(db.get(), "main"))
            return false;
        rc = run(db.get(), "SELECT 1 FROM main.tarnwick_commit WHERE journal = ?1", {journal});
        if (rc == SQLITE_ROW || rc == SQLITE_DONE)
            return rc == SQLITE_ROW;
    }
    throw Error(doing + "cannot read the database " + name + ", which decides the journal '"
                + journal + "': " + sqlite3_errmsg(db.get()) + "; nothing was changed, so open "
                "the folder again once the database is free");
}

// Removes the rows of db's database `schema` that keep(journal) does not
// keep, and the table once it is empty: all of it or nothing.
template <typename Keep>
void removeRecords(sqlite3* db, const std::string& schema, const Keep& keep)
{
    if (!holdsRecords(db, schema))
        return;
    std::vector<std::string> gone;
    {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db, ("SELECT journal FROM " + table(schema)).c_str(), -1, &raw,
                               nullptr) != SQLITE_OK)
            return;
        const SqliteStatementPtr rows(raw, &sqlite3_finalize);
        while (sqlite3_step(raw) == SQLITE_ROW)
            if (const auto* text = sqlite3_column_text(raw, 0);
                text && !keep(reinterpret_cast<const char*>(text)))
                gone.emplace_back(reinterpret_cast<const char*>(text));
    }
    if (gone.empty() || run(db, "SAVEPOINT tarnwick_commit", {}) != SQLITE_DONE)
        return;
    bool done = true;
    for (const std::string& journal : gone)
        done = done
            && run(db, "DELETE FROM " + table(schema) + " WHERE journal = ?1", {journal}) == SQLITE_DONE;
    if (done && run(db, "SELECT 1 FROM " + table(schema), {}) == SQLITE_DONE)
        done = run(db, "DROP TABLE " + table(schema), {}) == SQLITE_DONE;
    if (!done)
        run(db, "ROLLBACK TO tarnwick_commit", {});
    run(db, "RELEASE tarnwick_commit", {});
}

void removeCommitRecord(const std::filesystem::path& database, const std::string& journal)
{
    if (const SqliteDatabasePtr db = openExisting(database))
        removeRecords(db.get(), "main", [&](const std::string& j) { return j != journal; });
}

void clearFinishedCommitRecords(sqlite3* db)
{
    if (!sqlite3_get_autocommit(db))
        return;
    for (int i = 0; const char* schema = sqlite3_db_name(db, i); ++i) {
        const char* file = sqlite3_db_filename(db, schema);
        if (i == 1 || !file || !*file || !holdsRecords(db, schema))
            continue;
        const std::filesystem::path directory = std::filesystem::path(file).parent_path();
        removeRecords(db, schema, [&](const std::string& journal) {
            std::error_code ec;
            return journal.find('/') == std::string::npos
                && std::filesystem::exists(std::filesystem::symlink_status(directory / journal, ec));
        });
    }
}

} // namespace engine::files
