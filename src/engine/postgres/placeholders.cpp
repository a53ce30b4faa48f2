#include "engine/postgres/placeholders.h"

namespace engine {

namespace {

bool isIdentStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'
        || static_cast<unsigned char>(c) >= 0x80;
}

bool isIdentChar(char c)
{
    return isIdentStart(c) || (c >= '0' && c <= '9') || c == '$';
}

// Scans one statement text; each skip* function returns the index just past
// the construct that starts at i.
class PlaceholderScanner {
public:
    explicit PlaceholderScanner(std::string_view text) : text_(text) {}

    NumberedText run()
    {
        NumberedText out;
        out.text.reserve(text_.size() + 8);
        std::size_t i = 0;
        while (i < text_.size()) {
            const std::size_t end = skipQuotedOrComment(i);
            if (end != i) {
                out.text.append(text_.substr(i, end - i));
                i = end;
            } else if (text_[i] == '?') {
                out.placeholders.push_back(i);
                out.text += '$';
                out.text += std::to_string(++out.count);
                ++i;
            } else {
                out.text += text_[i++];
            }
        }
        return out;
    }

private:
    char at(std::size_t i) const { return i < text_.size() ? text_[i] : '\0'; }
    bool followsIdent(std::size_t i) const { return i > 0 && isIdentChar(text_[i - 1]); }

    std::size_t skipQuotedOrComment(std::size_t i) const
    {
        const char c = text_[i];
        if (c == '\'')
            return skipQuoted(i, '\'', escapeString(i));
        if (c == '"')
            return skipQuoted(i, '"', false);
        if (c == '-' && at(i + 1) == '-')
            return skipLineComment(i);
        if (c == '/' && at(i + 1) == '*')
            return skipBlockComment(i);
        if (c == '$' && !followsIdent(i))
            return skipDollarQuoted(i);
        return i;
    }

    // E'...' strings take backslash escapes; the E must start a word.
    bool escapeString(std::size_t quote) const
    {
        return quote > 0 && (text_[quote - 1] == 'E' || text_[quote - 1] == 'e')
            && !followsIdent(quote - 1);
    }

    // A doubled quote inside is an escaped quote: it closes and reopens.
    std::size_t skipQuoted(std::size_t i, char quote, bool backslashEscapes) const
    {
        for (++i; i < text_.size(); ++i) {
            if (backslashEscapes && text_[i] == '\\')
                ++i;
            else if (text_[i] == quote)
                return i + 1;
        }
        return text_.size();
    }

    std::size_t skipLineComment(std::size_t i) const
    {
        const std::size_t end = text_.find_first_of("\r\n", i);
        return end == std::string_view::npos ? text_.size() : end;
    }

    std::size_t skipBlockComment(std::size_t i) const
    {
        int depth = 0;
        while (i < text_.size()) {
            if (text_[i] == '/' && at(i + 1) == '*') {
                ++depth;
                i += 2;
            } else if (text_[i] == '*' && at(i + 1) == '/') {
                i += 2;
                if (--depth == 0)
                    return i;
            } else {
                ++i;
            }
        }
        return text_.size();
    }

    // $tag$...$tag$ with an empty or identifier-like tag; "$1" is a
    // parameter and a lone "$" is not a quote, so both return i.
    std::size_t skipDollarQuoted(std::size_t i) const
    {
        std::size_t tagEnd = i + 1;
        if (isIdentStart(at(tagEnd)))
            while (tagEnd < text_.size() && isIdentChar(text_[tagEnd]) && text_[tagEnd] != '$')
                ++tagEnd;
        if (at(tagEnd) != '$')
            return i;
        const std::string_view tag = text_.substr(i, tagEnd + 1 - i);
        const std::size_t close = text_.find(tag, tagEnd + 1);
        return close == std::string_view::npos ? text_.size() : close + tag.size();
    }

    std::string_view text_;
};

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
    return PlaceholderScanner(text).run();
}

} // namespace engine
