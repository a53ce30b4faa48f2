#include "engine/sqlite/sqlitecommand.h"

#include <cctype>
#include <initializer_list>

namespace engine {

namespace {

// Reads the text word by word, passing over blanks, comments, quoted names,
// strings and anything within parentheses.
class Words {
public:
    explicit Words(std::string_view text) : text_(text) {}

    // The next word at the outer level in upper case; empty at the end.
    std::string next()
    {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++pos_;
            } else if (text_.substr(pos_, 2) == "--") {
                skipPast("\n");
            } else if (text_.substr(pos_, 2) == "/*") {
                pos_ += 2;
                skipPast("*/");
            } else if (c == '\'' || c == '"' || c == '`') {
                ++pos_;
                skipPast(std::string_view(&text_[pos_ - 1], 1));
            } else if (c == '[') {
                skipPast("]");
            } else if (c == '(') {
                skipParentheses();
            } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
                return word();
            } else {
                ++pos_;
            }
        }
        return {};
    }

private:
    void skipPast(std::string_view end)
    {
        const std::size_t at = text_.find(end, pos_);
        pos_ = at == std::string_view::npos ? text_.size() : at + end.size();
    }

    void skipParentheses()
    {
        int depth = 0;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\'' || c == '"' || c == '`') {
                ++pos_;
                skipPast(std::string_view(&text_[pos_ - 1], 1));
                continue;
            }
            if (c == '[') {
                skipPast("]");
                continue;
            }
            ++pos_;
            if (c == '(')
                ++depth;
            else if (c == ')' && --depth == 0)
                return;
        }
    }

    std::string word()
    {
        std::string w;
        while (pos_ < text_.size()
               && (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
            w += static_cast<char>(std::toupper(static_cast<unsigned char>(text_[pos_++])));
        return w;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

bool isOneOf(const std::string& word, std::initializer_list<const char*> words)
{
    for (const char* w : words)
        if (word == w)
            return true;
    return false;
}

// After CREATE or DROP: the kind of object, past TEMP, UNIQUE and VIRTUAL.
std::string objectKind(Words& words)
{
    std::string word = words.next();
    while (isOneOf(word, {"TEMP", "TEMPORARY", "UNIQUE", "VIRTUAL"}))
        word = words.next();
    return word;
}

} // namespace

std::string sqliteCommand(std::string_view sql)
{
    Words words(sql);
    std::string first = words.next();
    if (first == "WITH") {
        // Past the common table expressions to the statement they serve.
        while (!first.empty() && !isOneOf(first, {"SELECT", "VALUES", "INSERT", "REPLACE", "UPDATE", "DELETE"}))
            first = words.next();
    }
    if (first == "REPLACE")
        return "INSERT";
    if (first == "CREATE" || first == "DROP" || first == "ALTER") {
        const std::string kind = objectKind(words);
        return kind.empty() ? first : first + " " + kind;
    }
    return first;
}

} // namespace engine
