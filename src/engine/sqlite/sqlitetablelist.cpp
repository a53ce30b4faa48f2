/*
 * Builds the table list of a SQLite connection from three sources: the schemas of its databases,
 * the folder's file tables held by the SqliteDatabase, and the temp schema, where file tables made
 * by later statements are found by their CREATE text. The schema queries go through rowsOf(),
 * which turns each result into strings. The name counts and the temp names must be complete before
 * the first entry is written, since they decide whether a table's bare name is enough.
 */
#include "engine/sqlite/sqlitetablelist.h"

#include "engine/sqlite/sqlitedatabase.h"

#include "engine/files/vtab/filetablemodule.h"
#include "engine/files/vtab/foldertables.h"
#include "engine/sql/sqlidentifier.h"
#include "engine/sqlitehandles.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace engine {

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The rows of sql as texts; none when it fails.
Rows rowsOf(sqlite3* db, const std::string& sql, int columns)
{
    Rows rows;
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        return rows;
    // Owns the statement from here on, so it is finalized on return and also if building a row
    // throws.
    const SqliteStatementPtr statement(raw, &sqlite3_finalize);
    while (sqlite3_step(raw) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < columns; ++i) {
            // A NULL column becomes an empty string, so each row has exactly `columns` entries and
            // callers can index it directly.
            const unsigned char* text = sqlite3_column_text(raw, i);
            row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

struct SqliteTable {
    std::string schema;
    std::string name;
    std::string file;
    bool view;
};

std::vector<SqliteTable> sqliteTables(sqlite3* db)
{
    std::vector<SqliteTable> tables;
    for (const auto& database : rowsOf(db, "PRAGMA database_list", 3)) {
        const std::string& schema = database[1];
        // The temp schema holds the file tables, which sqliteTableList() adds from other sources;
        // taking them here too would list them twice.
        if (schema == "temp")
            continue;
        // Only the last path component is kept: /data/shop.db gives shop.db, and a database
        // without a file gives an empty string.
        const std::string file = std::filesystem::path(database[2]).filename().string();
        for (const auto& row : rowsOf(db, "SELECT name, type FROM " + quotedIdentifier(schema)
                                              + ".sqlite_master WHERE type IN ('table', 'view')"
                                                " AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
                                      2))
            tables.push_back({schema, row[0], file, row[1] == "view"});
    }
    // Stable, so equal names from several databases stay in database_list order; the comparison is
    // by bytes, which puts Zoo before apple.
    std::stable_sort(tables.begin(), tables.end(),
                     [](const SqliteTable& a, const SqliteTable& b) { return a.name < b.name; });
    return tables;
}

// The names of the temp schema's tables, lower case: the folder's files
// made so far, the marks of shared names and the user's own temporary tables.
std::set<std::string> tempNames(sqlite3* db)
{
    std::set<std::string> names;
    for (const auto& row : rowsOf(db, "SELECT name FROM temp.sqlite_master WHERE type IN ('table', 'view')", 1))
        names.insert(lowerAscii(row[0]));
    return names;
}

// The table files that statements made since the connect.
std::vector<ListedTable> madeFiles(sqlite3* db)
{
    std::vector<ListedTable> files;
    const std::string sql = std::string("SELECT name FROM temp.sqlite_master WHERE type = 'table' AND sql LIKE "
                                        "'CREATE VIRTUAL TABLE % USING ")
        + files::fileTableModule + "(new%' ORDER BY name";
    for (const auto& row : rowsOf(db, sql, 1))
        files.push_back({files::kindOfTableFile(row[0]), row[0], {quotedIdentifier(row[0])}, {}, {}});
    return files;
}

} // namespace

std::vector<ListedTable> sqliteTableList(SqliteDatabase& database, bool problems)
{
    sqlite3* db = database.handle();
    if (!db)
        return {};
    const std::vector<SqliteTable> sqlite = sqliteTables(db);
    const std::set<std::string> temp = tempNames(db);
    // Tables per lower-case name over all databases: Orders in main and orders in an attached one
    // give 2, so both are written qualified.
    std::map<std::string, int> holders;
    for (const SqliteTable& t : sqlite)
        ++holders[lowerAscii(t.name)];

    std::vector<ListedTable> tables;
    for (const SqliteTable& t : sqlite) {
        const std::string key = lowerAscii(t.name);
        // A bare name that reaches another table, or none, is written with its file.
        const bool qualified = holders[key] > 1 || temp.count(key) || database.isFolderName(t.name);
        tables.push_back({t.view ? TableKind::SqliteView : TableKind::SqliteTable, t.file,
                          {qualified ? qualifiedTableName(t.schema, t.name) : writtenName(t.name)},
                          {}, {}});
    }
    const std::vector<ListedTable>& installed = database.folderFiles();
    for (std::size_t i = 0; i < installed.size(); ++i) {
        tables.push_back(installed[i]);
        // Works on the copy in `tables` and skips files that already carry a problem.
        if (problems && tables.back().problem.empty())
            database.readFolderFile(i, tables.back());
    }
    for (ListedTable& made : madeFiles(db))
        tables.push_back(std::move(made));
    return tables;
}

} // namespace engine
