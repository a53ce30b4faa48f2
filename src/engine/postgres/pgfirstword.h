#pragma once

#include <string_view>

namespace engine {

// Whether the statement's first word, after blanks and comments (-- to the
// line's end, or /* */, which nests in PostgreSQL), is word, in any case.
// word is in lower case.
bool firstWordIs(std::string_view text, std::string_view word);

} // namespace engine
