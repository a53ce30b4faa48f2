#include "engine/sqlite/asciicaseindexes.h"

#include "engine/sqlite/sqlitefailure.h"

#include "engine/error.h"
#include "engine/quotedvalue.h"
#include "engine/sqlidentifier.h"
#include "engine/sqlitehandles.h"

#include <memory>
#include <string_view>

namespace engine {

namespace {

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool isIdentifierChar(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '_'
        || c == '$' || u >= 0x80;
}

// Whether sql calls the function `name` (lower case): the word, in any case,
// followed by "(" after blanks. A word in a literal counts too, which only
// errs on the safe side.
bool callsFunction(std::string_view sql, std::string_view name)
{
    for (std::size_t at = 0; at + name.size() <= sql.size(); ++at) {
        bool same = at == 0 || !isIdentifierChar(sql[at - 1]);
        for (std::size_t i = 0; same && i < name.size(); ++i)
            same = lowerAscii(sql[at + i]) == name[i];
        if (!same)
            continue;
        std::size_t after = at + name.size();
        while (after < sql.size() && (sql[after] == ' ' || sql[after] == '\t' || sql[after] == '\n'
                                      || sql[after] == '\r'))
            ++after;
        if (after < sql.size() && sql[after] == '(')
            return true;
    }
    return false;
}

std::string textColumn(sqlite3_stmt* statement, int column)
{
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// The indexes of one schema with a NOCASE key column, and the SQL of each
// index that has SQL (those of constraints have none).
std::string firstInSchema(sqlite3* db, const std::string& schema)
{
    const std::string s = quotedIdentifier(schema);
    const std::string literal = "'" + [&] {
        std::string q;
        for (char c : schema)
            q += c == '\'' ? "''" : std::string(1, c);
        return q;
    }() + "'";
    const std::string sql =
        "SELECT i.name, coalesce(m.sql, ''), "
        "  EXISTS (SELECT 1 FROM pragma_index_xinfo(i.name, " + literal + ") x"
        "          WHERE x.key AND upper(x.coll) = 'NOCASE')"
        " FROM " + s + ".sqlite_master t, pragma_index_list(t.name, " + literal + ") i"
        " LEFT JOIN " + s + ".sqlite_master m ON m.type = 'index' AND m.name = i.name"
        " WHERE t.type = 'table'";
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        throw Error(sqliteFailure(db, sqlite3_errcode(db),
                                  "cannot read the indexes of " + quotedValue(schema)));
    SqliteStatementPtr statement(raw, &sqlite3_finalize);
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        const std::string indexSql = textColumn(raw, 1);
        if (sqlite3_column_int(raw, 2) || callsFunction(indexSql, "lower")
            || callsFunction(indexSql, "upper"))
            return schema + "." + textColumn(raw, 0);
    }
    if (rc != SQLITE_DONE)
        throw Error(sqliteFailure(db, rc, "cannot read the indexes of " + quotedValue(schema)));
    return "";
}

} // namespace

std::string firstAsciiCaseIndex(sqlite3* db, const std::vector<std::string>& schemas)
{
    for (const std::string& schema : schemas)
        if (std::string index = firstInSchema(db, schema); !index.empty())
            return index;
    return "";
}

} // namespace engine
