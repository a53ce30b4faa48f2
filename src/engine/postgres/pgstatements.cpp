#include "engine/postgres/pgstatements.h"

#include "engine/postgres/pgliterals.h"

#include <cstring>

namespace engine {

namespace {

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
    void step()
    {
        const char c = text_[at_];
        const std::size_t literalEnd = pgLiteralEnd(text_, at_);
        if (literalEnd != at_) {
            // A comment is a blank; a quoted text or body is part of the statement.
            if (c != '-' && c != '/')
                holdsOther_ = true;
            at_ = literalEnd;
            return;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            ++at_;
            return;
        }
        if (c == ';')
            return semicolon();
        holdsOther_ = true;
        if (c == '(')
            ++parens_;
        else if (c == ')' && parens_ > 0)
            --parens_;
        if (isPgWordStart(static_cast<unsigned char>(c)))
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
        while (at_ < text_.size() && isPgWordPart(static_cast<unsigned char>(text_[at_])))
            ++at_;
        const std::size_t length = at_ - start;
        ++words_;
        if (equalsWord(text_, start, length, "begin") || equalsWord(text_, start, length, "case")) {
            if (words_ > 1)
                ++blocks_;
        } else if (equalsWord(text_, start, length, "end") && blocks_ > 0) {
            --blocks_;
        }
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
