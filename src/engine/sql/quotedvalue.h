#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine {

// The most characters of a user's value that a message repeats.
constexpr std::size_t quotedCharacterLimit = 200;

// value in single quotes for a message: its first quotedCharacterLimit
// characters (UTF-8 code points; a byte that is not valid UTF-8 counts as
// one), followed by "…" when it was cut, so that a huge value never makes a
// huge message.
std::string quotedValue(std::string_view value);

// The same cut, without the quotes; limit sets another length.
std::string shortenedValue(std::string_view value, std::size_t limit = quotedCharacterLimit);

// The most characters kept of an engine's own message (SQLite's, the
// server's, libpq's), which repeats names and values from the statement or
// the definition: room for a value cut as above and the engine's words.
constexpr std::size_t engineTextCharacterLimit = 400;

} // namespace engine
