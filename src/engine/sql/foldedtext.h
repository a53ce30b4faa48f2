#pragma once

#include <optional>
#include <string_view>

namespace engine {

// Comparing UTF-8 texts without regard to case, by Unicode's simple case
// folding (one code point for one, so 'К' equals 'к' as 'K' equals 'k', and
// '_' still stands for one character). A byte that is not part of a
// well-formed character is a character of its own, equal only to itself.

// Whether text matches the LIKE pattern: '%' matches any run of characters,
// '_' any one character, and the escape character, when there is one, makes
// the character after it stand for itself (an escape of '%' or '_' takes
// their meaning away; an escape at the end matches nothing).
bool likeMatches(std::string_view pattern, std::string_view text,
                 std::optional<char32_t> escape);

// Orders a and b by their folded code points, the shorter first when one
// starts the other; below, equal to or above zero.
int compareFolded(std::string_view a, std::string_view b);

// The code point of a text of exactly one character, else none.
std::optional<char32_t> singleCharacter(std::string_view text);

} // namespace engine
