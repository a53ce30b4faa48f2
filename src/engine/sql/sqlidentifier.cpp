#include "engine/sql/sqlidentifier.h"

namespace engine {

std::string quotedIdentifier(std::string_view name)
{
    std::string quoted = "\"";
    for (char c : name)
        quoted += c == '"' ? std::string_view("\"\"") : std::string_view(&c, 1);
    return quoted + "\"";
}

std::string unquotedIdentifier(std::string_view token)
{
    if (token.size() < 2 || (token[0] != '"' && token[0] != '`' && token[0] != '['))
        return std::string(token);
    const char close = token[0] == '[' ? ']' : token[0];
    std::string name;
    for (std::size_t i = 1; i + 1 < token.size(); ++i) {
        name += token[i];
        if (token[i] == close && close != ']')
            ++i;
    }
    return name;
}

} // namespace engine

namespace engine {

std::string lowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = lowerAscii(c);
    return lower;
}

} // namespace engine
