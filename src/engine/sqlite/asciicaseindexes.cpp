#include "engine/sqlite/asciicaseindexes.h"

#include "engine/sqlite/sqlitefailure.h"

#include "engine/error.h"
#include "engine/sql/quotedvalue.h"
#include "engine/sql/sqltokens.h"
#include "engine/sql/sqlidentifier.h"
#include "engine/sqlitehandles.h"

#include <memory>
#include <string_view>

namespace engine {

namespace {

// Whether sql calls the function `name` (lower case): the name, bare or
// quoted, in any case, followed by "(".
bool callsFunction(std::string_view sql, std::string_view name)
{
    SqlTokens tokens(sql);
    bool named = false;
    for (Token t = tokens.next(); t.kind != TokenKind::End; t = tokens.next()) {
        if (named && t.is(TokenKind::Symbol, "("))
            return true;
        named = (t.kind == TokenKind::Word || t.kind == TokenKind::Name)
            && lowerAscii(unquotedIdentifier(t.text)) == name;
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
