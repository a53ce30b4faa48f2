#pragma once

// A folder of SQLite files and table files for the tests of transactions
// over both: each table holds one value g.

#include "filetesting.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>
#include <vector>

namespace commitfolder {

struct Layout {
    const char* name;
    const char* journalMode;
    // One: the file is main. Two: both are attached to an in-memory main,
    // and SQLite commits them one after the other (it has no super-journal
    // without a main file, and none with WAL), so the first may be one
    // commit ahead; the table files go with the last.
    int databases;
};

inline std::ostream& operator<<(std::ostream& out, const Layout& l)
{
    return out << l.name;
}

inline std::string layoutName(const testing::TestParamInfo<Layout>& info)
{
    return info.param.name;
}

inline const Layout layouts[] = {
    {"RollbackJournal", "delete", 1},
    {"Wal", "wal", 1},
    {"TwoRollbackJournalFiles", "delete", 2},
    {"TwoWalFiles", "wal", 2},
};

inline std::string databaseName(int i)
{
    return "s" + std::to_string(i) + ".db";
}

inline void sqliteExec(const std::filesystem::path& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    const std::string text = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << text;
}

// The folder: the SQLite files with a table s, c.csv and d.dbf, each
// holding one value g = 0.
inline void makeFolder(const TempDir& dir, const Layout& layout)
{
    for (int i = 0; i < layout.databases; ++i)
        sqliteExec(dir.path() / databaseName(i), std::string("PRAGMA journal_mode = ")
                                                     + layout.journalMode
                                                     + "; CREATE TABLE s (g INTEGER); "
                                                       "INSERT INTO s VALUES (0);");
    dir.write("c.csv", "g\n0\n");
    run(*connectFolder(dir), "CREATE TABLE \"d.dbf\" (g INTEGER)");
    run(*connectFolder(dir), "INSERT INTO d VALUES (0)");
}

inline std::string sqliteTable(const Layout& layout, int i)
{
    return layout.databases == 1 ? "s" : "s" + std::to_string(i) + ".s";
}

// One transaction that sets g to n everywhere.
inline void setEverywhere(engine::Connection& connection, const Layout& layout, int n)
{
    const std::string value = std::to_string(n);
    run(connection, "BEGIN");
    for (int i = 0; i < layout.databases; ++i)
        run(connection, "UPDATE " + sqliteTable(layout, i) + " SET g = " + value);
    run(connection, "UPDATE c SET g = '" + value + "'");
    run(connection, "UPDATE d SET g = " + value);
    run(connection, "COMMIT");
}

// The value of g in each table, as the next connect finds them.
inline std::vector<std::string> valuesEverywhere(const TempDir& dir, const Layout& layout)
{
    auto connection = connectFolder(dir);
    std::vector<std::string> values;
    for (int i = 0; i < layout.databases; ++i)
        values.push_back(rowsOf(*connection, "SELECT g FROM " + sqliteTable(layout, i)).at(0).at(0));
    values.push_back(rowsOf(*connection, "SELECT g FROM c").at(0).at(0));
    values.push_back(rowsOf(*connection, "SELECT g FROM d").at(0).at(0));
    return values;
}

// The folder's hidden files: what a commit or a crash may leave.
inline std::vector<std::string> hiddenFilesIn(const TempDir& dir)
{
    std::vector<std::string> hidden;
    for (const std::string& name : namesIn(dir.path()))
        if (name.front() == '.')
            hidden.push_back(name);
    return hidden;
}

// The tables of the SQLite files: the commit's record is gone once done.
inline std::vector<std::string> sqliteTablesIn(const TempDir& dir, const Layout& layout)
{
    std::vector<std::string> tables;
    for (int i = 0; i < layout.databases; ++i) {
        sqlite3* db = nullptr;
        sqlite3_open_v2((dir.path() / databaseName(i)).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &s, nullptr);
        while (sqlite3_step(s) == SQLITE_ROW)
            tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        sqlite3_close(db);
    }
    return tables;
}

} // namespace commitfolder
