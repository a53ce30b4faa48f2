#pragma once

#include <cstddef>
#include <string_view>

namespace engine {

// How a dialect writes what a token scan must pass over whole: SQLite's
// quoted names in "", `` and [], PostgreSQL's E'' strings with backslash
// escapes, $tag$ bodies and nested /* */ comments.
enum class SqlDialect { Sqlite, Postgres };

enum class TokenKind {
    End,    // past the last token
    Word,   // a keyword or bare name: letters, digits, '_', '$' and bytes above 127
    Name,   // a quoted name: "x", `x` or [x]
    String, // '...', E'...' or $tag$...$tag$
    Number, // starts with a digit, or a '.' before a digit
    Symbol  // any other character, alone
};

struct Token {
    TokenKind kind = TokenKind::End;
    std::size_t at = 0; // byte offset in the text
    std::string_view text;

    bool is(TokenKind k, std::string_view word) const;
    // A word equal to `keyword` (lower case) in any ASCII case.
    bool isKeyword(std::string_view keyword) const;
};

// The tokens of an SQL text, past blanks and comments (-- to the end of the
// line, /* */). A quote or comment left open runs to the end of the text.
class SqlTokens {
public:
    explicit SqlTokens(std::string_view text, SqlDialect dialect = SqlDialect::Sqlite);

    // The next token; kind End at the end.
    Token next();
    // Where the next token starts (the text's size at the end).
    std::size_t at();

private:
    void skipBlanksAndComments();
    std::size_t endOfQuoted(std::size_t from, char close) const;
    std::size_t endOfDollarQuoted(std::size_t from) const;
    std::size_t endOfComment(std::size_t from) const;

    std::string_view text_;
    SqlDialect dialect_;
    std::size_t at_ = 0;
};

} // namespace engine
