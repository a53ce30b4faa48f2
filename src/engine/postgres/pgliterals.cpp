#include "engine/postgres/pgliterals.h"

namespace engine {

bool isPgWordStart(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

bool isPgWordPart(unsigned char c)
{
    return isPgWordStart(c) || (c >= '0' && c <= '9') || c == '$';
}

namespace {

char byteAt(std::string_view text, std::size_t i)
{
    return i < text.size() ? text[i] : '\0';
}

bool followsWord(std::string_view text, std::size_t i)
{
    return i > 0 && isPgWordPart(static_cast<unsigned char>(text[i - 1]));
}

// E'...' strings take backslash escapes; the E must stand alone as a word.
bool isEscapeString(std::string_view text, std::size_t quote)
{
    return quote > 0 && (text[quote - 1] == 'E' || text[quote - 1] == 'e') && !followsWord(text, quote - 1);
}

// A doubled quote inside stands for itself: it closes and reopens.
std::size_t quotedEnd(std::string_view text, std::size_t i, char quote, bool backslashes)
{
    for (++i; i < text.size(); ++i) {
        if (backslashes && text[i] == '\\')
            ++i;
        else if (text[i] == quote)
            return i + 1;
    }
    return text.size();
}

std::size_t lineCommentEnd(std::string_view text, std::size_t i)
{
    const std::size_t end = text.find_first_of("\r\n", i);
    return end == std::string_view::npos ? text.size() : end;
}

std::size_t blockCommentEnd(std::string_view text, std::size_t i)
{
    int depth = 0;
    while (i < text.size()) {
        if (text[i] == '/' && byteAt(text, i + 1) == '*') {
            ++depth;
            i += 2;
        } else if (text[i] == '*' && byteAt(text, i + 1) == '/') {
            i += 2;
            if (--depth == 0)
                return i;
        } else {
            ++i;
        }
    }
    return text.size();
}

// $tag$...$tag$ with an empty or identifier-like tag.
std::size_t dollarQuotedEnd(std::string_view text, std::size_t i)
{
    if (followsWord(text, i))
        return i;
    std::size_t tagEnd = i + 1;
    if (isPgWordStart(static_cast<unsigned char>(byteAt(text, tagEnd))))
        while (tagEnd < text.size() && isPgWordPart(static_cast<unsigned char>(text[tagEnd])) && text[tagEnd] != '$')
            ++tagEnd;
    if (byteAt(text, tagEnd) != '$')
        return i;
    const std::string_view tag = text.substr(i, tagEnd + 1 - i);
    const std::size_t close = text.find(tag, tagEnd + 1);
    return close == std::string_view::npos ? text.size() : close + tag.size();
}

} // namespace

std::size_t pgLiteralEnd(std::string_view text, std::size_t at)
{
    switch (text[at]) {
    case '\'':
        return quotedEnd(text, at, '\'', isEscapeString(text, at));
    case '"':
        return quotedEnd(text, at, '"', false);
    case '-':
        return byteAt(text, at + 1) == '-' ? lineCommentEnd(text, at) : at;
    case '/':
        return byteAt(text, at + 1) == '*' ? blockCommentEnd(text, at) : at;
    case '$':
        return dollarQuotedEnd(text, at);
    default:
        return at;
    }
}

} // namespace engine
