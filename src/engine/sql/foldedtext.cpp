#include "engine/sql/foldedtext.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>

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

constexpr std::uint64_t eachByte(unsigned char b)
{
    return 0x0101010101010101ull * b;
}

std::uint64_t eightBytes(const char* at)
{
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

bool isAscii(std::string_view s)
{
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8)
        any |= eightBytes(s.data() + i);
    for (; i < s.size(); ++i)
        any |= static_cast<unsigned char>(s[i]);
    return (any & eachByte(0x80)) == 0;
}

// LIKE over ASCII texts, as SQLite's own does it: after a '%', the text is
// searched for the next character of the pattern, and only where it occurs is
// the rest compared. A failure that no later start can mend ends the search.
class AsciiLike {
public:
    AsciiLike(std::string_view pattern, std::string_view text, int escape)
        : pattern_(pattern), text_(text), escape_(escape)
    {
    }

    bool matches() { return compare(0, 0) == Match; }

private:
    enum Result { Match, NoMatch, NoMatchAnywhere };

    static unsigned char lower(char c)
    {
        const auto u = static_cast<unsigned char>(c);
        return unsigned(u - 'A') < 26u ? static_cast<unsigned char>(u | 0x20) : u;
    }

    // The first position from t on whose byte folds to c, or the text's end;
    // for a letter eight bytes at a time, where a zero byte of the word
    // (x | 0x20) ^ c marks either case of c.
    std::size_t find(std::size_t t, unsigned char c) const
    {
        if (unsigned(c - 'a') >= 26u) {
            const void* at = std::memchr(text_.data() + t, c, text_.size() - t);
            return at ? static_cast<std::size_t>(static_cast<const char*>(at) - text_.data()) : text_.size();
        }
        for (; t + 8 <= text_.size(); t += 8) {
            const std::uint64_t x = (eightBytes(text_.data() + t) | eachByte(0x20)) ^ eachByte(c);
            if ((x - eachByte(0x01)) & ~x & eachByte(0x80))
                break;
        }
        while (t < text_.size() && lower(text_[t]) != c)
            ++t;
        return t;
    }

    Result compare(std::size_t p, std::size_t t) const
    {
        while (p < pattern_.size()) {
            const auto c = static_cast<unsigned char>(pattern_[p++]);
            if (c == escape_) {
                if (p == pattern_.size())
                    return NoMatchAnywhere;
                if (t == text_.size() || lower(text_[t]) != lower(pattern_[p]))
                    return NoMatch;
                ++p;
                ++t;
            } else if (c == '%') {
                return afterRun(p, t);
            } else if (c == '_') {
                if (t == text_.size())
                    return NoMatchAnywhere;
                ++t;
            } else {
                if (t == text_.size() || lower(text_[t]) != lower(static_cast<char>(c)))
                    return NoMatch;
                ++t;
            }
        }
        return t == text_.size() ? Match : NoMatch;
    }

    // The pattern after a '%' at p, against the text from t on.
    Result afterRun(std::size_t p, std::size_t t) const
    {
        // Further '%' add nothing; each '_' takes one character.
        for (; p < pattern_.size(); ++p) {
            const auto c = static_cast<unsigned char>(pattern_[p]);
            if (c == escape_ || (c != '%' && c != '_'))
                break;
            if (c == '_' && t++ == text_.size())
                return NoMatchAnywhere;
        }
        if (p == pattern_.size())
            return Match;
        const bool escaped = static_cast<unsigned char>(pattern_[p]) == escape_;
        if (escaped && p + 1 == pattern_.size())
            return NoMatchAnywhere;
        const unsigned char next = lower(pattern_[escaped ? p + 1 : p]);
        const std::size_t rest = escaped ? p + 2 : p + 1;
        for (t = find(t, next); t < text_.size(); t = find(t + 1, next)) {
            const Result r = compare(rest, t + 1);
            if (r != NoMatch)
                return r;
        }
        return NoMatchAnywhere;
    }

    std::string_view pattern_;
    std::string_view text_;
    int escape_; // -1 for none
};

} // namespace

// Walks text and pattern together; on a mismatch it goes back to the last
// '%' seen and lets that take one character more. Only the last '%' needs
// going back to: whatever an earlier one would take, the later one can.
bool likeMatches(std::string_view pattern, std::string_view text, std::optional<char32_t> escape)
{
    if ((!escape || *escape < 0x80) && isAscii(pattern) && isAscii(text))
        return AsciiLike(pattern, text, escape ? static_cast<int>(*escape) : -1).matches();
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
