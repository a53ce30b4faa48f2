#pragma once

#include <string>
#include <string_view>

namespace engine {

// name as an SQL identifier: in double quotes, its own double quotes doubled.
std::string quotedIdentifier(std::string_view name);

// The name an identifier token stands for: without its quotes ("x", `x` or
// [x]) and with its doubled quotes single; a bare token as it is.
std::string unquotedIdentifier(std::string_view token);

// ASCII lower case, the way SQLite compares names and the configuration its
// keys: only A to Z change.
inline char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string lowerAscii(std::string_view text);

} // namespace engine
