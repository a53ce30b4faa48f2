#include "engine/sqlite/barecount.h"

#include "engine/sql/sqlidentifier.h"
#include "engine/sql/sqltokens.h"

#include <sqlite3.h>

namespace engine {

namespace {

bool isSymbol(const Token& token, char c)
{
    return token.kind == TokenKind::Symbol && token.text.size() == 1 && token.text[0] == c;
}

bool isName(const Token& token)
{
    return token.kind == TokenKind::Word || token.kind == TokenKind::Name;
}

// A name written bare that SQLite takes for no keyword: after count(*) a
// keyword may go on the expression (NOTNULL, COLLATE), where a name is its alias.
bool isPlainName(const Token& token)
{
    return token.kind == TokenKind::Word
        && !sqlite3_keyword_check(token.text.data(), static_cast<int>(token.text.size()));
}

} // namespace

std::optional<BareCount> bareCountOf(std::string_view text)
{
    SqlTokens tokens(text);
    if (!tokens.next().isKeyword("select") || !tokens.next().isKeyword("count")
        || !isSymbol(tokens.next(), '(') || !isSymbol(tokens.next(), '*') || !isSymbol(tokens.next(), ')'))
        return std::nullopt;
    Token token = tokens.next();
    if (token.isKeyword("as")) {
        const Token alias = tokens.next();
        if (!isName(alias) && alias.kind != TokenKind::String)
            return std::nullopt;
        token = tokens.next();
    } else if (isPlainName(token) || token.kind == TokenKind::Name || token.kind == TokenKind::String) {
        token = tokens.next();
    }
    if (!token.isKeyword("from"))
        return std::nullopt;
    const Token first = tokens.next();
    if (!isName(first))
        return std::nullopt;
    BareCount count{std::nullopt, unquotedIdentifier(first.text)};
    token = tokens.next();
    if (isSymbol(token, '.')) {
        const Token table = tokens.next();
        if (!isName(table))
            return std::nullopt;
        count.schema = count.table;
        count.table = unquotedIdentifier(table.text);
        token = tokens.next();
    }
    while (isSymbol(token, ';'))
        token = tokens.next();
    if (token.kind != TokenKind::End)
        return std::nullopt;
    return count;
}

} // namespace engine
