#include "engine/sql/quotedvalue.h"

namespace engine {

namespace {

bool isContinuationByte(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// The bytes of the character that starts at i: its lead byte and the
// continuation bytes that lead byte announces, as far as they are there.
std::size_t characterSize(std::string_view text, std::size_t i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t announced = lead >= 0xF0 && lead < 0xF8 ? 4
        : lead >= 0xE0                                     ? 3
        : lead >= 0xC0                                     ? 2
                                                           : 1;
    std::size_t size = 1;
    while (size < announced && i + size < text.size()
           && isContinuationByte(static_cast<unsigned char>(text[i + size])))
        ++size;
    return size;
}

} // namespace

std::string shortenedValue(std::string_view value, std::size_t limit)
{
    std::size_t i = 0;
    for (std::size_t characters = 0; i < value.size(); ++characters) {
        if (characters == limit)
            return std::string(value.substr(0, i)) + "…";
        i += characterSize(value, i);
    }
    return std::string(value);
}

std::string quotedValue(std::string_view value)
{
    return "'" + shortenedValue(value) + "'";
}

} // namespace engine
