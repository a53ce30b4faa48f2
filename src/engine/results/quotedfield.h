#pragma once

#include <string>
#include <string_view>

namespace engine {

// Appends text to out as one field of delimited text in quote characters:
// each quote inside is doubled, or, with backslashEscape, it and each
// backslash get a backslash in front.
void appendQuotedField(std::string& out, std::string_view text, char quote = '"', bool backslashEscape = false);

} // namespace engine
