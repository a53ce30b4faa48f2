#include "engine/postgres/pgstatements.h"

#include <cstring>

namespace engine {

namespace {

bool isWordStart(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

bool isWordPart(unsigned char c)
{
    return isWordStart(c) || (c >= '0' && c <= '9') || c == '$';
}

bool equalsWord(const std::string& text, std::size_t at, std::size_t length, const char* word)
{
    if (length != std::strlen(word))
        return false;
    for (std::size_t i = 0; i < length; ++i) {
        char c = text[at + i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != word[i])
            return false;
    }
    return true;
}

// Reads one script of text, statement by statement.
class Scanner {
public:
    explicit Scanner(const std::string& text) : text_(text) {}

    std::vector<TextSpan> statements()
    {
        while (at_ < text_.size())
            step();
        endStatement(text_.size());
        return spans_;
    }

private:
    char peek(std::size_t ahead) const
    {
        return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
    }

    void step()
    {
        const char c = text_[at_];
        if (c == '-' && peek(1) == '-')
            return skipLineComment();
        if (c == '/' && peek(1) == '*')
            return skipBlockComment();
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            ++at_;
            return;
        }
        if (c == ';')
            return semicolon();
        holdsOther_ = true;
        if (c == '\'')
            return skipQuoted('\'', false);
        if (c == '"')
            return skipQuoted('"', false);
        if (c == '$' && skipDollarQuoted())
            return;
        if (c == '(')
            ++parens_;
        else if (c == ')' && parens_ > 0)
            --parens_;
        if (isWordStart(static_cast<unsigned char>(c)))
            return word();
        ++at_;
    }

    void semicolon()
    {
        ++at_;
        if (parens_ > 0 || blocks_ > 0)
            return;
        endStatement(at_);
    }

    void endStatement(std::size_t end)
    {
        if (holdsOther_)
            spans_.push_back({begin_, end});
        begin_ = end;
        holdsOther_ = false;
        words_ = 0;
    }

    void word()
    {
        const std::size_t start = at_;
        while (at_ < text_.size() && isWordPart(static_cast<unsigned char>(text_[at_])))
            ++at_;
        const std::size_t length = at_ - start;
        // E'...' takes backslash escapes.
        if (length == 1 && (text_[start] == 'E' || text_[start] == 'e') && peek(0) == '\'') {
            return skipQuoted('\'', true);
        }
        ++words_;
        if (equalsWord(text_, start, length, "begin") || equalsWord(text_, start, length, "case")) {
            if (words_ > 1)
                ++blocks_;
        } else if (equalsWord(text_, start, length, "end") && blocks_ > 0) {
            --blocks_;
        }
    }

    void skipLineComment()
    {
        while (at_ < text_.size() && text_[at_] != '\n')
            ++at_;
    }

    void skipBlockComment()
    {
        int depth = 0;
        while (at_ < text_.size()) {
            if (text_[at_] == '/' && peek(1) == '*') {
                ++depth;
                at_ += 2;
            } else if (text_[at_] == '*' && peek(1) == '/') {
                at_ += 2;
                if (--depth == 0)
                    return;
            } else {
                ++at_;
            }
        }
    }

    // From an opening quote to just past its closing one; a doubled quote
    // stands for itself, and with backslashes a backslash escapes the next byte.
    void skipQuoted(char quote, bool backslashes)
    {
        ++at_;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (backslashes && c == '\\') {
                if (at_ < text_.size())
                    ++at_;
            } else if (c == quote) {
                if (peek(0) != quote)
                    return;
                ++at_;
            }
        }
    }

    // A $tag$ opening a body: skips to past its closing tag. False when the
    // dollar sign opens none (a parameter "$1", or one inside a word).
    bool skipDollarQuoted()
    {
        if (at_ > 0 && isWordPart(static_cast<unsigned char>(text_[at_ - 1])))
            return false;
        std::size_t end = at_ + 1;
        if (end < text_.size() && isWordStart(static_cast<unsigned char>(text_[end]))) {
            while (end < text_.size() && isWordPart(static_cast<unsigned char>(text_[end]))
                   && text_[end] != '$')
                ++end;
        }
        if (end >= text_.size() || text_[end] != '$')
            return false;
        const std::string tag = text_.substr(at_, end + 1 - at_);
        const std::size_t close = text_.find(tag, end + 1);
        at_ = close == std::string::npos ? text_.size() : close + tag.size();
        return true;
    }

    const std::string& text_;
    std::size_t at_ = 0;
    std::size_t begin_ = 0;
    bool holdsOther_ = false; // anything but blanks, comments and semicolons
    int parens_ = 0;
    int blocks_ = 0;
    int words_ = 0;
    std::vector<TextSpan> spans_;
};

} // namespace

std::vector<TextSpan> postgresStatements(const std::string& text)
{
    return Scanner(text).statements();
}

} // namespace engine
