#include "engine/sqlite/foldedtext.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

namespace engine {

namespace {

// Ill-formed bytes become code points above Unicode's, one per byte value.
constexpr char32_t illFormedBase = 0x110000;

// The code point at text[at], which must be inside text; at moves past it.
char32_t nextCodePoint(std::string_view text, std::size_t& at)
{
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
        ++at;
        return byte;
    }
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    auto i = static_cast<std::int32_t>(at);
    UChar32 c;
    U8_NEXT(s, i, length, c);
    at = static_cast<std::size_t>(i);
    return c < 0 ? illFormedBase + byte : static_cast<char32_t>(c);
}

char32_t folded(char32_t c)
{
    if (c < 0x80)
        return c - 'A' < 26u ? c + ('a' - 'A') : c;
    if (c >= illFormedBase)
        return c;
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

char32_t nextFolded(std::string_view text, std::size_t& at)
{
    return folded(nextCodePoint(text, at));
}

// One element of a pattern: a wildcard, or a character that must match.
struct Element {
    enum Kind : char { Literal, AnyOne, AnyRun, Never } kind;
    char32_t folded = 0;
};

Element nextElement(std::string_view pattern, std::size_t& at, std::optional<char32_t> escape)
{
    const char32_t c = nextCodePoint(pattern, at);
    if (escape && c == *escape) {
        if (at == pattern.size())
            return {Element::Never};
        return {Element::Literal, nextFolded(pattern, at)};
    }
    if (c == '%')
        return {Element::AnyRun};
    if (c == '_')
        return {Element::AnyOne};
    return {Element::Literal, folded(c)};
}

} // namespace

// Walks text and pattern together; on a mismatch it goes back to the last
// '%' seen and lets that take one character more. Only the last '%' needs
// going back to: whatever an earlier one would take, the later one can.
bool likeMatches(std::string_view pattern, std::string_view text, std::optional<char32_t> escape)
{
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t afterRun = std::string_view::npos; // the pattern after the last '%'
    std::size_t runEnd = 0;                         // the text after what that '%' took
    while (t < text.size()) {
        if (p < pattern.size()) {
            std::size_t nextP = p;
            const Element e = nextElement(pattern, nextP, escape);
            if (e.kind == Element::AnyRun) {
                p = afterRun = nextP;
                runEnd = t;
                continue;
            }
            std::size_t nextT = t;
            const char32_t c = nextFolded(text, nextT);
            if (e.kind == Element::AnyOne || (e.kind == Element::Literal && e.folded == c)) {
                p = nextP;
                t = nextT;
                continue;
            }
        }
        if (afterRun == std::string_view::npos)
            return false;
        nextCodePoint(text, runEnd);
        t = runEnd;
        p = afterRun;
    }
    while (p < pattern.size())
        if (nextElement(pattern, p, escape).kind != Element::AnyRun)
            return false;
    return true;
}

int compareFolded(std::string_view a, std::string_view b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t c = nextFolded(a, i);
        const char32_t d = nextFolded(b, j);
        if (c != d)
            return c < d ? -1 : 1;
    }
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

std::optional<char32_t> singleCharacter(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    std::size_t at = 0;
    const char32_t c = nextCodePoint(text, at);
    if (at != text.size())
        return std::nullopt;
    return c;
}

} // namespace engine
