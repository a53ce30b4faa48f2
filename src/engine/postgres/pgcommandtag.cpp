#include "engine/postgres/pgcommandtag.h"

#include "engine/postgres/pgfirstword.h"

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

bool commitsTransaction(std::string_view sql)
{
    return firstWordIs(sql, "commit") || firstWordIs(sql, "end");
}

} // namespace engine
