#include "engine/postgres/pgfirstword.h"

namespace engine {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool isIdentifierChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
        || c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

// The index of the first character that is neither blank nor in a comment
// (-- to the line's end, or /* */, which nests in PostgreSQL).
std::size_t firstWordAt(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        if (isBlank(text[i])) {
            ++i;
        } else if (text.substr(i, 2) == "--") {
            const std::size_t end = text.find('\n', i);
            i = end == std::string_view::npos ? text.size() : end + 1;
        } else if (text.substr(i, 2) == "/*") {
            int depth = 0;
            do {
                if (text.substr(i, 2) == "/*") {
                    ++depth;
                    i += 2;
                } else if (text.substr(i, 2) == "*/") {
                    --depth;
                    i += 2;
                } else {
                    ++i;
                }
            } while (depth > 0 && i < text.size());
        } else {
            break;
        }
    }
    return i;
}

} // namespace

bool firstWordIs(std::string_view text, std::string_view word)
{
    const std::string_view first = text.substr(firstWordAt(text));
    if (first.size() < word.size() || (first.size() > word.size() && isIdentifierChar(first[word.size()])))
        return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if ((first[i] | 0x20) != word[i])
            return false;
    return true;
}

} // namespace engine
