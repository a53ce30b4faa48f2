#include "engine/sqlite/sqlitescript.h"

#include <sqlite3.h>

namespace engine {

namespace {

// Whether bytes [begin, end) of text, without the semicolon that may end
// them, hold only blanks and comments: after a semicolon of its own such a
// piece leaves sqlite3_complete() where a statement may start.
bool isBlank(const std::string& text, std::size_t begin, std::size_t end)
{
    if (end > begin && text[end - 1] == ';')
        --end;
    const std::string probe = ";" + text.substr(begin, end - begin);
    return sqlite3_complete(probe.c_str()) != 0;
}

void addStatement(std::vector<TextSpan>& spans, const std::string& text, std::size_t begin,
                  std::size_t end)
{
    if (!isBlank(text, begin, end))
        spans.push_back({begin, end});
}

} // namespace

std::vector<TextSpan> sqliteStatements(const std::string& text)
{
    if (text.find('\0') != std::string::npos)
        return {{0, text.size()}};
    std::vector<TextSpan> spans;
    std::size_t begin = 0;
    std::string piece;
    for (std::size_t semicolon = text.find(';'); semicolon != std::string::npos;
         semicolon = text.find(';', semicolon + 1)) {
        piece.assign(text, begin, semicolon + 1 - begin);
        if (!sqlite3_complete(piece.c_str()))
            continue;
        addStatement(spans, text, begin, semicolon + 1);
        begin = semicolon + 1;
    }
    if (begin < text.size())
        addStatement(spans, text, begin, text.size());
    return spans;
}

} // namespace engine
