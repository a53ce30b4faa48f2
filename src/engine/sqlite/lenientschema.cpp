#include "engine/sqlite/lenientschema.h"

#include "engine/sql/sqlidentifier.h"
#include "engine/sqlitehandles.h"

#include <set>

namespace engine {

namespace {

std::string textColumn(sqlite3_stmt* statement, int column)
{
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// Whether sql prepares on db; false with `unknownName` set when it fails on
// a name that is not there.
bool prepares(sqlite3* db, const std::string& sql, bool& unknownName)
{
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr);
    SqliteStatementPtr statement(raw, &sqlite3_finalize);
    unknownName = rc != SQLITE_OK && std::string(sqlite3_errmsg(db)).starts_with("no such column");
    return rc == SQLITE_OK;
}

// The statements whose preparing compiles what the schema says about the
// table (or view) `name`: its triggers, indexes, checks and generated
// columns.
std::vector<std::string> probesOfTable(sqlite3* db, const std::string& schema,
                                       const std::string& name)
{
    const std::string table = quotedIdentifier(schema) + "." + quotedIdentifier(name);
    std::vector<std::string> probes{"SELECT * FROM " + table,
                                    "INSERT INTO " + table + " DEFAULT VALUES",
                                    "DELETE FROM " + table};
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info(?1, ?2)", -1, &raw, nullptr);
    SqliteStatementPtr columns(raw, &sqlite3_finalize);
    if (!raw)
        return probes;
    sqlite3_bind_text(raw, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(raw, 2, schema.c_str(), -1, SQLITE_TRANSIENT);
    std::string sets;
    while (sqlite3_step(raw) == SQLITE_ROW) {
        const std::string column = quotedIdentifier(textColumn(raw, 0));
        sets += (sets.empty() ? "" : ", ") + column + " = " + column;
    }
    if (!sets.empty())
        probes.push_back("UPDATE " + table + " SET " + sets);
    return probes;
}

// The tables and views of schema whose own SQL, or that of a trigger or
// index on them, holds a double quote.
std::set<std::string> quotingTables(sqlite3* db, const std::string& schema)
{
    const std::string sql = "SELECT tbl_name FROM " + quotedIdentifier(schema)
        + ".sqlite_master WHERE instr(sql, '\"') AND type IN ('table', 'view', 'trigger', "
          "'index') AND tbl_name NOT LIKE 'sqlite\\_%' ESCAPE '\\'";
    std::set<std::string> names;
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr);
    SqliteStatementPtr statement(raw, &sqlite3_finalize);
    while (raw && sqlite3_step(raw) == SQLITE_ROW)
        names.insert(textColumn(raw, 0));
    return names;
}

bool setQuotedTexts(sqlite3* db, int on)
{
    return sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, on, nullptr) == SQLITE_OK;
}

} // namespace

bool keepQuotedTextsWhereNeeded(sqlite3* db, const std::vector<std::string>& schemas)
{
    for (const std::string& schema : schemas)
        for (const std::string& name : quotingTables(db, schema))
            for (const std::string& probe : probesOfTable(db, schema, name)) {
                bool unknownName = false;
                if (prepares(db, probe, unknownName) || !unknownName)
                    continue;
                setQuotedTexts(db, 1);
                if (prepares(db, probe, unknownName))
                    return true;
                setQuotedTexts(db, 0);
            }
    return false;
}

} // namespace engine
