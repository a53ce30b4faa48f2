#pragma once

#include <cstddef>
#include <string_view>

namespace engine {

// Where the quoted text or comment that starts at byte `at` of a
// PostgreSQL statement ends: just past a '...' or E'...' string, a
// "..." identifier, a $tag$...$tag$ body, a -- comment (before its line
// break) or a nested /* */ comment. `at` itself when none starts there
// ("$1" is a parameter, a "$" inside a word is part of it). Unterminated,
// they run to the end of the text; the server reports them.
std::size_t pgLiteralEnd(std::string_view text, std::size_t at);

// Whether c can start or continue a PostgreSQL identifier or key word.
bool isPgWordStart(unsigned char c);
bool isPgWordPart(unsigned char c);

} // namespace engine
