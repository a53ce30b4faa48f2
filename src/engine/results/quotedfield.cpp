#include "engine/results/quotedfield.h"

namespace engine {

void appendQuotedField(std::string& out, std::string_view text, char quote, bool backslashEscape)
{
    const char specials[] = {quote, '\\'};
    const std::string_view escaped(specials, backslashEscape ? 2 : 1);
    const char escape = backslashEscape ? '\\' : quote;
    out += quote;
    for (std::size_t from = 0;;) {
        const std::size_t at = text.find_first_of(escaped, from);
        out.append(text.substr(from, at - from));
        if (at == std::string_view::npos)
            break;
        out += escape;
        out += text[at];
        from = at + 1;
    }
    out += quote;
}

} // namespace engine
