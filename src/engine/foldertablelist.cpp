#include "engine/foldertablelist.h"

#include "engine/error.h"
#include "engine/sqlitehandles.h"
#include "engine/files/foldertables.h"
#include "engine/files/paradox/paradoxtable.h"
#include "engine/files/tableformats.h"
#include "engine/sqlite/ambiguousnames.h"
#include "engine/sqlite/sqlitedirectory.h"

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <memory>

namespace engine {

namespace {

// The tables and views of one SQLite file, read without writing to it.
std::vector<ListedTable> sqliteTables(const std::filesystem::path& file)
{
    const std::string fileName = file.filename().string();
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    const SqliteDatabasePtr db(raw, &sqlite3_close_v2);
    sqlite3_stmt* rawStatement = nullptr;
    if (rc == SQLITE_OK)
        sqlite3_prepare_v2(db.get(),
                           "SELECT name, type FROM sqlite_master WHERE type IN ('table', 'view')"
                           " AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name",
                           -1, &rawStatement, nullptr);
    const SqliteStatementPtr statement(rawStatement, &sqlite3_finalize);
    if (!statement)
        return {ListedTable{fileName, TableKind::Unreadable, fileName, sqlite3_errmsg(db.get()), {}}};
    std::vector<ListedTable> tables;
    while (sqlite3_step(statement.get()) == SQLITE_ROW) {
        const std::string type = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 1));
        tables.push_back({reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0)),
                          type == "view" ? TableKind::SqliteView : TableKind::SqliteTable, fileName, "", {}});
    }
    return tables;
}

TableKind kindOfFile(const std::filesystem::path& file)
{
    const std::string ext = files::lowerAscii(file.extension().string());
    if (ext == ".dbf")
        return TableKind::Dbase;
    if (ext == ".csv" || ext == ".tsv" || ext == ".tab")
        return TableKind::Csv;
    if (ext == ".db" && files::isParadoxTable(file))
        return TableKind::Paradox;
    return TableKind::Unreadable; // a database-named file of no format Tarnwick reads
}

// The folder's table files; one that cannot be read carries the reason.
std::vector<ListedTable> fileTables(const std::vector<std::filesystem::path>& paths,
                                    const files::FileOptions& options,
                                    const std::vector<ListedTable>& sqlite)
{
    std::map<std::string, int> stems;
    for (const auto& path : paths)
        ++stems[files::lowerAscii(path.stem().string())];
    for (const ListedTable& table : sqlite)
        ++stems[files::lowerAscii(table.name)];

    std::vector<ListedTable> tables;
    for (const auto& path : paths) {
        std::unique_ptr<files::TableFile> table = files::openTableFile(path, options);
        if (!table)
            continue;
        const std::string fileName = path.filename().string();
        const std::string stem = path.stem().string();
        ListedTable listed{stems[files::lowerAscii(stem)] == 1 ? stem : "\"" + fileName + "\"",
                           kindOfFile(path), fileName, "", {}};
        try {
            table->fields();
            listed.guess = table->guess();
        } catch (const Error& e) {
            listed.problem = e.what();
        }
        tables.push_back(std::move(listed));
    }
    return tables;
}

// Qualifies each name that several SQLite files hold with its file's schema
// (b.stock, "Склад".stock), as a statement must write it.
void qualifySharedNames(std::vector<ListedTable>& tables)
{
    std::map<std::string, int> holders;
    for (const ListedTable& table : tables)
        if (table.kind != TableKind::Unreadable)
            ++holders[files::lowerAscii(table.name)];
    for (ListedTable& table : tables)
        if (table.kind != TableKind::Unreadable && holders[files::lowerAscii(table.name)] > 1)
            table.name = qualifiedTableName(std::filesystem::path(table.file).stem().string(), table.name);
}

} // namespace

std::vector<ListedTable> listFolderTables(const Definition& definition)
{
    const std::filesystem::path directory = definition.parameters.get("PATH").value_or("");
    files::FileOptions options;
    options.codePage = definition.parameters.get("CODE PAGE").value_or("");

    const std::string databaseName = definition.parameters.get("DATABASE NAME").value_or("");
    if (!databaseName.empty())
        return sqliteTables(directory / databaseName);

    const FolderContents contents = scanFolder(directory, definition.name);
    std::vector<ListedTable> tables;
    for (const DatabaseFile& file : contents.databases) {
        std::vector<ListedTable> more = sqliteTables(file.path);
        tables.insert(tables.end(), more.begin(), more.end());
    }
    std::stable_sort(tables.begin(), tables.end(),
                     [](const ListedTable& a, const ListedTable& b) { return a.name < b.name; });
    const std::vector<ListedTable> files = fileTables(contents.tableFiles, options, tables);
    qualifySharedNames(tables);
    tables.insert(tables.end(), files.begin(), files.end());
    return tables;
}

} // namespace engine
