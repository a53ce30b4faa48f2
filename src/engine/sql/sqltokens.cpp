#include "engine/sql/sqltokens.h"

#include "engine/sql/sqlidentifier.h"

namespace engine {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isWordByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_' || c == '$'
        || static_cast<unsigned char>(c) >= 0x80;
}

} // namespace

bool Token::is(TokenKind k, std::string_view word) const
{
    return kind == k && text == word;
}

bool Token::isKeyword(std::string_view keyword) const
{
    return kind == TokenKind::Word && lowerAscii(text) == keyword;
}

SqlTokens::SqlTokens(std::string_view text, SqlDialect dialect) : text_(text), dialect_(dialect) {}

std::size_t SqlTokens::at()
{
    skipBlanksAndComments();
    return at_;
}

Token SqlTokens::next()
{
    skipBlanksAndComments();
    const std::size_t begin = at_;
    if (begin >= text_.size())
        return {TokenKind::End, text_.size(), {}};
    const char c = text_[begin];
    const bool postgres = dialect_ == SqlDialect::Postgres;
    TokenKind kind = TokenKind::Symbol;
    if (c == '\'') {
        kind = TokenKind::String;
        at_ = endOfQuoted(begin + 1, '\'');
    } else if (postgres && (c == 'e' || c == 'E') && text_.substr(begin + 1, 1) == "'") {
        kind = TokenKind::String;
        at_ = endOfQuoted(begin + 2, '\\');
    } else if (c == '"' || (!postgres && (c == '`' || c == '['))) {
        kind = TokenKind::Name;
        at_ = endOfQuoted(begin + 1, c == '[' ? ']' : c);
    } else if (postgres && c == '$' && (at_ = endOfDollarQuoted(begin)) != begin) {
        kind = TokenKind::String;
    } else if (isDigit(c) || (c == '.' && begin + 1 < text_.size() && isDigit(text_[begin + 1]))) {
        kind = TokenKind::Number;
        at_ = begin + 1;
        while (at_ < text_.size() && (isWordByte(text_[at_]) || text_[at_] == '.'))
            ++at_;
    } else if (isWordByte(c)) {
        kind = TokenKind::Word;
        at_ = begin + 1;
        while (at_ < text_.size() && isWordByte(text_[at_]))
            ++at_;
    } else {
        at_ = begin + 1;
    }
    return {kind, begin, text_.substr(begin, at_ - begin)};
}

void SqlTokens::skipBlanksAndComments()
{
    while (at_ < text_.size()) {
        if (isBlank(text_[at_])) {
            ++at_;
        } else if (text_.substr(at_, 2) == "--") {
            const std::size_t end = text_.find('\n', at_);
            at_ = end == std::string_view::npos ? text_.size() : end + 1;
        } else if (text_.substr(at_, 2) == "/*") {
            at_ = endOfComment(at_);
        } else {
            return;
        }
    }
}

// Past the quote that closes a quoted token whose text starts at `from`:
// `close` doubled stands for itself; '\\' means a PostgreSQL E'' string,
// where a backslash escapes the next byte and '' is a quote too.
std::size_t SqlTokens::endOfQuoted(std::size_t from, char close) const
{
    const bool escapes = close == '\\';
    const char quote = escapes ? '\'' : close;
    for (std::size_t i = from; i < text_.size(); ++i) {
        if (escapes && text_[i] == '\\') {
            ++i;
        } else if (text_[i] == quote) {
            if (quote != ']' && i + 1 < text_.size() && text_[i + 1] == quote)
                ++i;
            else
                return i + 1;
        }
    }
    return text_.size();
}

// Past the end of a $tag$ ... $tag$ body that starts at `from`; `from` itself
// when no tag starts there ($1 is a parameter, a$b a word).
std::size_t SqlTokens::endOfDollarQuoted(std::size_t from) const
{
    std::size_t i = from + 1;
    while (i < text_.size() && text_[i] != '$' && isWordByte(text_[i]) && !(i == from + 1 && isDigit(text_[i])))
        ++i;
    if (i >= text_.size() || text_[i] != '$')
        return from;
    const std::string_view tag = text_.substr(from, i + 1 - from);
    const std::size_t end = text_.find(tag, i + 1);
    return end == std::string_view::npos ? text_.size() : end + tag.size();
}

// Past the "*/" that closes the comment opened at `from`; PostgreSQL's nest.
std::size_t SqlTokens::endOfComment(std::size_t from) const
{
    int depth = 0;
    std::size_t i = from;
    while (i < text_.size()) {
        if (text_.substr(i, 2) == "/*" && (depth == 0 || dialect_ == SqlDialect::Postgres)) {
            ++depth;
            i += 2;
        } else if (text_.substr(i, 2) == "*/") {
            i += 2;
            if (--depth == 0)
                return i;
        } else {
            ++i;
        }
    }
    return text_.size();
}

} // namespace engine
