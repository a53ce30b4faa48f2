#include "engine/postgres/placeholders.h"

#include "engine/postgres/pgliterals.h"

namespace engine {

namespace {

NumberedText numbered(std::string_view input)
{
    NumberedText out;
    out.text.reserve(input.size() + 8);
    std::size_t i = 0;
    while (i < input.size()) {
        const std::size_t end = pgLiteralEnd(input, i);
        if (end != i) {
            out.text.append(input.substr(i, end - i));
            i = end;
        } else if (input[i] == '?') {
            out.placeholders.push_back(i);
            out.text += '$';
            out.text += std::to_string(++out.count);
            ++i;
        } else {
            out.text += input[i++];
        }
    }
    return out;
}

} // namespace

std::size_t NumberedText::inputOffset(std::size_t offset) const
{
    std::size_t shift = 0; // how much longer text is than the input so far
    for (std::size_t k = 0; k < placeholders.size(); ++k) {
        const std::size_t at = placeholders[k] + shift;
        if (offset < at)
            break;
        const std::size_t length = 1 + std::to_string(k + 1).size();
        if (offset < at + length)
            return placeholders[k];
        shift += length - 1;
    }
    return offset - shift;
}

NumberedText numberPlaceholders(std::string_view text)
{
    return numbered(text);
}

} // namespace engine
