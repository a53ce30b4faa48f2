#include "engine/postgres/pgcommandtag.h"

#include <charconv>

namespace engine {

RunOutcome outcomeOfTag(std::string_view tag)
{
    // The count, where there is one, is the tag's last word, all digits.
    const std::size_t blank = tag.rfind(' ');
    if (blank != std::string_view::npos) {
        const std::string_view last = tag.substr(blank + 1);
        std::int64_t rows = 0;
        const auto parsed = std::from_chars(last.data(), last.data() + last.size(), rows);
        if (!last.empty() && parsed.ec == std::errc() && parsed.ptr == last.data() + last.size()) {
            std::string_view command = tag.substr(0, blank);
            if (command.rfind("INSERT ", 0) == 0)
                command = "INSERT";
            return RunOutcome{std::string(command), rows};
        }
    }
    return RunOutcome{std::string(tag), std::nullopt};
}

} // namespace engine

namespace engine {

static bool isWordCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$'
        || static_cast<unsigned char>(c) >= 0x80;
}

// The text from its first word on, past blanks, "--" lines and "/* */" comments.
static std::string_view fromFirstWord(std::string_view sql)
{
    for (;;) {
        const std::size_t start = sql.find_first_not_of(" \t\r\n\f\v");
        if (start == std::string_view::npos)
            return {};
        sql.remove_prefix(start);
        if (sql.substr(0, 2) == "--") {
            const std::size_t end = sql.find('\n');
            sql = end == std::string_view::npos ? std::string_view() : sql.substr(end);
        } else if (sql.substr(0, 2) == "/*") {
            int depth = 0; // PostgreSQL's block comments nest
            std::size_t i = 0;
            while (i + 1 < sql.size()) {
                if (sql.compare(i, 2, "/*") == 0) {
                    ++depth;
                    i += 2;
                } else if (sql.compare(i, 2, "*/") == 0) {
                    i += 2;
                    if (--depth == 0)
                        break;
                } else {
                    ++i;
                }
            }
            sql = depth == 0 ? sql.substr(i) : std::string_view();
        } else {
            return sql;
        }
    }
}

bool commitsTransaction(std::string_view sql)
{
    const std::string_view text = fromFirstWord(sql);
    std::size_t length = 0;
    while (length < text.size() && isWordCharacter(text[length]))
        ++length;
    std::string word(text.substr(0, length));
    for (char& c : word)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return word == "COMMIT" || word == "END";
}

} // namespace engine
