#include "engine/sqlite/sqlitedriver.h"

#include "engine/sqlite/ambiguousnames.h"
#include "engine/sqlite/asciicaseindexes.h"
#include "engine/sqlite/lenientschema.h"
#include "engine/sqlite/sqliteconnection.h"
#include "engine/sqlite/sqlitedatabase.h"
#include "engine/sqlite/sqlitedirectory.h"
#include "engine/sqlite/sqlitefailure.h"
#include "engine/sqlite/sqlitesorter.h"
#include "engine/sqlite/tablelistpragma.h"
#include "engine/sqlite/unicodecase.h"

#include "engine/error.h"
#include "engine/threading/interruptflag.h"
#include "engine/files/text/codepage.h"
#include "engine/files/commit/commitrecord.h"
#include "engine/files/vtab/foldertables.h"
#include "engine/sql/quotedvalue.h"
#include "engine/sql/sqlidentifier.h"
#include "engine/sqlitehandles.h"

#include <sqlite3.h>

#include <filesystem>

namespace engine {

namespace {

std::string cannotOpen(const Definition& definition)
{
    return "cannot open database " + quotedValue(definition.name) + ": ";
}

// The PATH of the definition, which must name an existing directory.
std::filesystem::path directoryOf(const Definition& definition)
{
    const std::string path = definition.parameters.get("PATH").value_or("");
    if (path.empty())
        throw Error(cannotOpen(definition)
                    + "its PATH is empty; it must name the directory that holds the database");
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (status.type() == std::filesystem::file_type::not_found)
        throw Error(cannotOpen(definition) + "directory " + quotedValue(path) + " does not exist");
    if (ec)
        throw Error(cannotOpen(definition) + "cannot reach directory " + quotedValue(path) + ": "
                    + ec.message());
    if (status.type() != std::filesystem::file_type::directory)
        throw Error(cannotOpen(definition) + quotedValue(path) + " is not a directory");
    return std::filesystem::absolute(path);
}

// Turns off what lets a statement or a database file reach past SQL:
// loading extensions; the two-argument fts3_tokenizer(), which takes a raw
// pointer; writing the schema, shadow tables or pages directly
// (writable_schema, fts5's _data tables, sqlite_dbpage), which can leave a
// file that no program opens; and functions and virtual tables not marked
// harmless, run from a file's own views and triggers. A double-quoted name is
// a name: SQLite would otherwise take an unknown one for a text.
void restrictToSql(sqlite3* db)
{
    struct Setting {
        int option;
        int value;
        const char* name;
    };
    constexpr Setting settings[] = {
        {SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, "ENABLE_LOAD_EXTENSION"},
        {SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, "ENABLE_FTS3_TOKENIZER"},
        {SQLITE_DBCONFIG_DEFENSIVE, 1, "DEFENSIVE"},
        {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, "TRUSTED_SCHEMA"},
        {SQLITE_DBCONFIG_DQS_DML, 0, "DQS_DML"},
        {SQLITE_DBCONFIG_DQS_DDL, 0, "DQS_DDL"},
    };
    for (const Setting& s : settings) {
        int now = -1;
        const int rc = sqlite3_db_config(db, s.option, s.value, &now);
        if (rc != SQLITE_OK || now != s.value)
            throw Error(std::string("cannot set SQLITE_DBCONFIG_") + s.name + " on a connection: "
                        + sqlite3_errstr(rc));
    }
}

// Opens one file (or ":memory:") read-write, with the connection's settings.
SqliteDatabasePtr openDatabase(const std::string& file, bool create)
{
    configureSorter();
    sqlite3* raw = nullptr;
    // NOMUTEX: a connection is used by one thread only, and the per-call
    // mutex of the serialized mode costs a third of a large result's scan.
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0)
        | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    SqliteDatabasePtr db(raw, &sqlite3_close_v2);
    if (rc != SQLITE_OK)
        throw Error(sqliteFailure(raw, rc, "cannot open " + quotedValue(file)));
    sqlite3_extended_result_codes(db.get(), 1);
    sqlite3_busy_timeout(db.get(), busyTimeoutMilliseconds);
    restrictToSql(db.get());
    useSorterThreads(db.get());
    return db;
}

// Makes LIKE Unicode-aware on db, and lower(), upper() and NOCASE too unless
// one of the schemas holds an index that another program may have built in
// the order of SQLite's own: such a file keeps SQLite's own, so lookups
// through its indexes find every row and writes keep them consistent.
void installCaseRules(sqlite3* db, const std::vector<std::string>& schemas)
{
    installUnicodeLike(db);
    if (firstAsciiCaseIndex(db, schemas).empty())
        installUnicodeLowerUpperNocase(db);
    keepQuotedTextsWhereNeeded(db, schemas);
}

// Runs sql once, with texts bound to ?1, ?2, ...; SQLITE_DONE when it ran,
// else the failing result code.
int stepToEnd(sqlite3* db, const std::string& sql, std::initializer_list<std::string> texts)
{
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr);
    SqliteStatementPtr statement(raw, &sqlite3_finalize);
    if (rc != SQLITE_OK)
        return rc;
    int index = 1;
    for (const std::string& text : texts)
        sqlite3_bind_text(raw, index++, text.c_str(), static_cast<int>(text.size()),
                          SQLITE_TRANSIENT);
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    }
    return rc;
}

// Runs sql once; throws Error starting with `doing`.
void runOnce(sqlite3* db, const std::string& sql, std::initializer_list<std::string> texts,
             const std::string& doing)
{
    if (const int rc = stepToEnd(db, sql, texts); rc != SQLITE_DONE)
        throw Error(sqliteFailure(db, rc, doing));
}

// Reads the schema of one database of db, so that a file that is not a
// database, or one locked by another program, fails now and not later.
void checkReadable(sqlite3* db, const std::string& schema, const std::string& file)
{
    const int rc =
        stepToEnd(db, "SELECT count(*) FROM " + quotedIdentifier(schema) + ".sqlite_master", {});
    if (rc != SQLITE_DONE)
        throw Error(sqliteOpenFailure(db, rc, file));
}

void checkAttachable(const std::vector<DatabaseFile>& files, int limit,
                     const std::filesystem::path& directory, const Definition& definition)
{
    if (static_cast<int>(files.size()) > limit)
        throw Error(cannotOpen(definition) + "directory " + quotedValue(directory.string()) + " holds "
                    + std::to_string(files.size()) + " database files, more than the "
                    + std::to_string(limit) + " that SQLite can attach; set DATABASE NAME in "
                    "the definition to open one of them");
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& schema = files[i].schema;
        if (sqlite3_stricmp(schema.c_str(), "main") == 0
            || sqlite3_stricmp(schema.c_str(), "temp") == 0)
            throw Error("cannot attach " + quotedValue(files[i].path.string()) + ": " + quotedValue(schema)
                        + " is a name SQLite keeps for itself; rename the file or set "
                          "DATABASE NAME in the definition");
        for (std::size_t j = 0; j < i; ++j)
            if (sqlite3_stricmp(files[j].schema.c_str(), schema.c_str()) == 0)
                throw Error(cannotOpen(definition) + quotedValue(files[j].path.filename().string())
                            + " and " + quotedValue(files[i].path.filename().string())
                            + " would both be attached as " + quotedValue(schema)
                            + "; rename one or set DATABASE NAME in the definition");
    }
}

// Where CREATE can put an object when the main database is in memory.
std::string guardHint(const std::vector<DatabaseFile>& files,
                      const std::filesystem::path& directory, const Definition& definition)
{
    if (files.empty())
        return "directory " + quotedValue(directory.string()) + " holds no database file, so set "
               "DATABASE NAME in definition " + quotedValue(definition.name)
            + " to make one, or use TEMP for a scratch object";
    std::string names;
    for (const DatabaseFile& f : files)
        names += (names.empty() ? "" : ", ") + f.schema;
    return "qualify the name with one of the attached databases (" + names + "), as in CREATE "
           "TABLE " + quotedIdentifier(files.front().schema) + ".name, use TEMP for a scratch "
           "object, or set DATABASE NAME in definition " + quotedValue(definition.name);
}

std::shared_ptr<SqliteDatabase> adopt(SqliteDatabasePtr db, const Definition& definition)
{
    auto database = std::make_shared<SqliteDatabase>(db.get(), definition.name);
    db.release();
    return database;
}

std::unique_ptr<Connection> connectionOver(SqliteDatabasePtr db, const Definition& definition)
{
    return std::make_unique<SqliteConnection>(adopt(std::move(db), definition));
}

// What the definition says about its table files; its CODE PAGE must be one
// that Tarnwick can convert.
files::FileOptions fileOptionsOf(const Definition& definition)
{
    files::FileOptions options;
    options.codePage = definition.parameters.get("CODE PAGE").value_or("");
    if (options.codePage.empty())
        return options;
    try {
        files::CodePage check(options.codePage);
    } catch (const Error& e) {
        throw Error(cannotOpen(definition) + "its CODE PAGE: " + e.what());
    }
    return options;
}

// The tables and views of the given schemas, each with its file.
std::vector<files::SqliteTableName> tableNames(sqlite3* db, const std::vector<DatabaseFile>& files,
                                               const std::vector<std::string>& schemas)
{
    std::vector<files::SqliteTableName> names;
    for (std::size_t i = 0; i < schemas.size(); ++i) {
        const std::string& schema = schemas[i];
        const std::string sql = "SELECT name FROM " + quotedIdentifier(schema)
            + ".sqlite_master WHERE type IN ('table', 'view')";
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
            throw Error(sqliteFailure(db, sqlite3_errcode(db), "cannot list the tables of " + quotedValue(schema)));
        SqliteStatementPtr statement(raw, &sqlite3_finalize);
        while (sqlite3_step(raw) == SQLITE_ROW)
            names.push_back({reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)), schema,
                             files[i].path.filename().string()});
    }
    return names;
}

// Makes the folder's table files tables of db, beside its SQLite tables
// (files, attached as schemas), and marks the names they share.
files::InstalledTables addTableFiles(sqlite3* db, const std::filesystem::path& directory,
                                     FolderContents& contents,
                                     const std::vector<std::string>& schemas,
                                     const files::FileOptions& options)
{
    return files::installFolderTables(db, directory, std::move(contents.tableFiles), options,
                                      tableNames(db, contents.databases, schemas));
}

// The connection over a folder's db: its table files' list, the marks of
// shared names, and for an in-memory main database the guard of CREATE.
std::unique_ptr<Connection> folderConnection(SqliteDatabasePtr db, const Definition& definition,
                                             const std::filesystem::path& directory,
                                             files::InstalledTables installed,
                                             std::vector<DatabaseFile> attached,
                                             std::string mainGuardHint)
{
    auto sharedNames = std::make_unique<AmbiguousNames>(db.get(), attached);
    sharedNames->markFolderNames(installed.marks);
    sharedNames->mark();
    auto database = adopt(std::move(db), definition);
    database->setFolder(directory, std::move(installed.tables));
    database->refuseSharedNames(std::move(sharedNames));
    registerTableListPragma(*database);
    if (!mainGuardHint.empty())
        database->guardInMemoryMain(std::move(mainGuardHint));
    return std::make_unique<SqliteConnection>(std::move(database));
}

} // namespace

namespace {
std::unique_ptr<Connection> connectFolder(const Definition& definition);
} // namespace

std::unique_ptr<Connection> connectSqlite(const Definition& definition, const std::atomic<bool>* stop)
{
    if (!stop)
        return connectFolder(definition);
    // The folder's scan and its table files' headers can take long.
    const InterruptScope stoppable(*stop);
    try {
        return connectFolder(definition);
    } catch (const Interrupted&) {
        throw Error("connecting to database " + quotedValue(definition.name) + " was cancelled");
    }
}

namespace {

std::unique_ptr<Connection> connectFolder(const Definition& definition)
{
    const std::filesystem::path directory = directoryOf(definition);

    const std::string databaseName = definition.parameters.get("DATABASE NAME").value_or("");
    if (!databaseName.empty()) {
        const std::string file = (directory / databaseName).string();
        SqliteDatabasePtr db = openDatabase(file, true);
        checkReadable(db.get(), "main", file);
        installCaseRules(db.get(), {"main"});
        return connectionOver(std::move(db), definition);
    }

    const files::FileOptions options = fileOptionsOf(definition);
    FolderContents contents = scanFolder(directory, definition.name);
    const std::vector<DatabaseFile>& files = contents.databases;
    if (files.size() == 1) {
        const std::string file = files.front().path.string();
        SqliteDatabasePtr db = openDatabase(file, false);
        checkReadable(db.get(), "main", file);
        files::clearFinishedCommitRecords(db.get());
        installCaseRules(db.get(), {"main"});
        files::InstalledTables installed = addTableFiles(db.get(), directory, contents, {"main"}, options);
        return folderConnection(std::move(db), definition, directory, std::move(installed), {}, {});
    }

    // Without CREATE, so ATTACH never makes a file that was not there.
    SqliteDatabasePtr db = openDatabase(":memory:", false);
    checkAttachable(files, sqlite3_limit(db.get(), SQLITE_LIMIT_ATTACHED, -1), directory,
                    definition);
    for (const DatabaseFile& f : files) {
        const std::string file = f.path.string();
        runOnce(db.get(), "ATTACH DATABASE ?1 AS ?2", {file, f.schema},
                "cannot attach " + quotedValue(file));
        checkReadable(db.get(), f.schema, file);
    }
    std::vector<std::string> schemas;
    for (const DatabaseFile& f : files)
        schemas.push_back(f.schema);
    files::clearFinishedCommitRecords(db.get());
    installCaseRules(db.get(), schemas);
    files::InstalledTables installed = addTableFiles(db.get(), directory, contents, schemas, options);
    return folderConnection(std::move(db), definition, directory, std::move(installed), files,
                            guardHint(files, directory, definition));
}

} // namespace

} // namespace engine
