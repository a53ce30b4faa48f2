/*
 * Rewrites a typed CREATE TABLE into the CREATE VIRTUAL TABLE statement that makes a new table
 * file, and answers questions about the names involved. Tokens locate the table name and the body;
 * a column list is run in a scratch in-memory database so that SQLite itself parses it, while a
 * SELECT is copied as text. The other functions collect candidate names from a statement, check a
 * file name, look for a name differing only in case and ask the connection whether a table belongs
 * to the table-file module.
 */
#include "engine/files/vtab/tablefilestatement.h"

#include "engine/files/vtab/filetablemodule.h"
#include "engine/files/vtab/foldertables.h"

#include "engine/error.h"
#include "engine/sql/quotedvalue.h"
#include "engine/sql/sqltokens.h"
#include "engine/sql/sqlidentifier.h"
#include "engine/sqlitehandles.h"

#include <set>
#include <utility>
#include <vector>

namespace engine::files {

namespace {

// Counted in bytes, not characters: 200 Cyrillic letters take 400 bytes in UTF-8 and are too long.
constexpr std::size_t longestFileName = 255;

using Column = std::pair<std::string, std::string>; // name, declared type

// The columns of a CREATE TABLE as SQLite reads them: the statement run on
// an empty database of its own, its table's columns read back.
std::vector<Column> columnsOf(std::string_view typed, const std::string& table)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE, nullptr);
    // Owns the handle before rc is looked at, because SQLite can hand back a handle that must be
    // closed even when opening fails.
    const SqliteDatabasePtr scratch(raw, &sqlite3_close_v2);
    const std::string doing = "cannot read the columns of " + quotedValue(table) + ": ";
    if (rc != SQLITE_OK)
        throw Error(doing + sqlite3_errstr(rc));
    // The copy into a std::string supplies the terminating NUL that sqlite3_exec needs and a
    // string_view lacks.
    if (sqlite3_exec(raw, std::string(typed).c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
        throw Error(doing + sqlite3_errmsg(raw));
    sqlite3_stmt* rawStatement = nullptr;
    sqlite3_prepare_v2(raw, "SELECT name, type FROM main.pragma_table_info(?1)", -1, &rawStatement,
                       nullptr);
    // Declared after scratch, so it is finalized before the database is closed.
    const SqliteStatementPtr statement(rawStatement, &sqlite3_finalize);
    if (!statement)
        throw Error(doing + sqlite3_errmsg(raw));
    sqlite3_bind_text(rawStatement, 1, table.c_str(), static_cast<int>(table.size()), SQLITE_TRANSIENT);
    std::vector<Column> columns;
    while (sqlite3_step(rawStatement) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(rawStatement, 0));
        const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(rawStatement, 1));
        // SQLite returns a null pointer for NULL, from which a std::string must not be built. A
        // column declared without a type gives an empty one, which the caller leaves out.
        columns.emplace_back(name ? name : "", type ? type : "");
    }
    return columns;
}

// The end of [0, end) without the blanks and semicolons that close it.
std::size_t withoutTrailer(std::string_view text)
{
    // Works back from the end: "SELECT 1 ;" plus a newline is 11 bytes long and gives 8, the end
    // of the digit.
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == ';' || text[end - 1] == ' ' || text[end - 1] == '\t'
                       || text[end - 1] == '\r' || text[end - 1] == '\n'))
        --end;
    return end;
}

// The text of an SQL string literal: 'it''s' is it's.
std::string unquotedString(std::string_view token)
{
    std::string text;
    for (std::size_t i = 1; i + 1 < token.size(); ++i) {
        text += token[i];
        // A quote inside the literal is written twice, so the first is kept and its twin skipped.
        // The loop bounds already leave out the enclosing quotes.
        if (token[i] == '\'')
            ++i;
    }
    return text;
}

} // namespace

std::vector<std::string> namesIn(std::string_view text)
{
    std::vector<std::string> names;
    std::set<std::string> seen;
    SqlTokens tokens(text);
    for (Token t = tokens.next(); t.kind != TokenKind::End; t = tokens.next()) {
        std::string name;
        if (t.kind == TokenKind::Word || t.kind == TokenKind::Name)
            name = unquotedIdentifier(t.text);
        else if (t.kind == TokenKind::String && t.text.size() >= 2 && t.text.front() == '\'')
            name = unquotedString(t.text); // pragma_table_info('t') names t
        else
            continue;
        // Duplicates are judged in lower case, but the first spelling is the one kept: Orders.csv
        // followed by ORDERS.CSV gives only Orders.csv.
        if (seen.insert(lowerAscii(name)).second)
            names.push_back(std::move(name));
    }
    return names;
}

// Narrower than the set of files that can be read: a .tab file opens as a table but is not made by
// CREATE TABLE. The size test refuses a bare ".csv", which has nothing before its extension.
bool isNewTableFileName(const std::string& name)
{
    const std::string lower = lowerAscii(name);
    for (const char* ext : {".csv", ".tsv", ".dbf"})
        if (lower.size() > 4 && lower.ends_with(ext))
            return true;
    return false;
}

std::string tableFileNameProblem(const std::string& name)
{
    if (name.find('\0') != std::string::npos)
        return "a file name holds no NUL character";
    // Tested before the general search for '/', which would also match, so that an absolute path
    // gets its own message.
    if (name.starts_with("/"))
        return "it is an absolute path; a table file's name is the name of a file in the folder";
    if (name.find('/') != std::string::npos)
        return "it names a file in another folder; a table file's name is the name of a file in "
               "the folder, without '/'";
    if (name == "." || name == "..")
        return "it names a folder, not a file";
    if (name.size() > longestFileName)
        return "its name is " + std::to_string(name.size()) + " bytes long, and a file name holds at most "
            + std::to_string(longestFileName);
    return {};
}

// SQLite compares table names without regard to ASCII case, so two such files would claim one
// table name. The exact name itself is no twin, and a directory that cannot be listed gives an
// empty result rather than an error.
std::string caseTwinIn(const std::filesystem::path& directory, const std::string& name)
{
    const std::string key = lowerAscii(name);
    std::error_code ec;
    for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string other = it->path().filename().string();
        if (other != name && lowerAscii(other) == key)
            return other;
    }
    return {};
}

// Looks in the temp schema because tableFileStatement() creates the tables there, and recognises
// the module by the stored CREATE text. A query that cannot be prepared counts as no.
bool isFolderTable(sqlite3* db, const std::string& name)
{
    sqlite3_stmt* raw = nullptr;
    const char* sql = "SELECT 1 FROM temp.sqlite_master WHERE type = 'table' AND name = ?1 "
                      "COLLATE NOCASE AND sql LIKE 'CREATE VIRTUAL TABLE % USING ' || ?2 || '(%'";
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
        return false;
    const SqliteStatementPtr statement(raw, &sqlite3_finalize);
    sqlite3_bind_text(raw, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(raw, 2, fileTableModule, -1, SQLITE_STATIC);
    return sqlite3_step(raw) == SQLITE_ROW;
}

// SQLite has read the statement as CREATE TABLE [IF NOT EXISTS] [main.]name
// followed by ( or AS; the tokens say where those parts are.
RewrittenText tableFileStatement(std::string_view typed, bool fromSelect)
{
    SqlTokens tokens(typed);
    const Token create = tokens.next();
    tokens.next(); // TABLE
    Token name = tokens.next();
    const bool ifNotExists = name.isKeyword("if");
    if (ifNotExists) {
        tokens.next(); // NOT
        tokens.next(); // EXISTS
        name = tokens.next();
    }
    Token body = tokens.next();
    // A dot means that the token taken as the name was the schema, so the table name and the body
    // each move on by one step.
    if (body.is(TokenKind::Symbol, ".")) {
        name = tokens.next();
        body = tokens.next();
    }

    RewrittenText rewritten;
    rewritten.add(std::string("CREATE VIRTUAL TABLE ") + (ifNotExists ? "IF NOT EXISTS " : "") + "temp.",
                  create.at);
    rewritten.copy(typed, name.at, name.text.size());
    rewritten.add(std::string(" USING ") + fileTableModule + "(", body.at);
    // Here the body token is AS, so the tokenizer already stands behind it and the rest is the
    // SELECT. It is passed on as text and not run in the scratch database, where the tables it
    // reads do not exist.
    if (fromSelect) {
        rewritten.add("new_as, ", body.at);
        const std::size_t select = tokens.at();
        rewritten.copy(typed, select, withoutTrailer(typed) - select);
        // The newline ends a "--" comment that may close the SELECT; without it the parenthesis
        // would become part of the comment.
        rewritten.add("\n)", typed.size());
        return rewritten;
    }
    // For "a.csv"(id INTEGER, note) the module's arguments are new, then id with INTEGER, then
    // note with no type.
    std::string columns = "new";
    for (const auto& [column, type] : columnsOf(typed, unquotedIdentifier(name.text)))
        columns += ", " + quotedIdentifier(column) + (type.empty() ? "" : " " + type);
    rewritten.add(columns + ")", body.at);
    return rewritten;
}

} // namespace engine::files
