#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct NumberedText {
    std::string text;
    int count = 0;
    std::vector<std::size_t> placeholders; // where each "?" stood in the input

    // The input's byte offset of byte offset `offset` of text; a place
    // inside a "$n" is its "?".
    std::size_t inputOffset(std::size_t offset) const;
};

// Replaces each "?" placeholder by $1, $2, ... in order, as PostgreSQL
// expects. A "?" inside a quoted string ('...', E'...'), a double-quoted
// identifier, a dollar-quoted string or a comment (-- or nested /* */) is
// left alone. Unterminated quotes run to the end; the server reports them.
NumberedText numberPlaceholders(std::string_view text);

} // namespace engine
