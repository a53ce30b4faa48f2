#include "engine/postgres/pgcopy.h"

#include "engine/postgres/libpq.h"

namespace engine {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool isIdentifierChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
        || c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

// The index of the first character that is neither blank nor in a comment
// (-- to the line's end, or /* */, which nests in PostgreSQL).
std::size_t firstWordAt(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        if (isBlank(text[i])) {
            ++i;
        } else if (text.substr(i, 2) == "--") {
            const std::size_t end = text.find('\n', i);
            i = end == std::string_view::npos ? text.size() : end + 1;
        } else if (text.substr(i, 2) == "/*") {
            int depth = 0;
            do {
                if (text.substr(i, 2) == "/*") {
                    ++depth;
                    i += 2;
                } else if (text.substr(i, 2) == "*/") {
                    --depth;
                    i += 2;
                } else {
                    ++i;
                }
            } while (depth > 0 && i < text.size());
        } else {
            break;
        }
    }
    return i;
}

} // namespace

const char* const copyInRefusal =
    "COPY FROM STDIN needs data that Tarnwick does not send; load the rows with INSERT, or with "
    "COPY FROM a file on the server";

bool isCopyStatement(std::string_view text)
{
    const std::string_view word = text.substr(firstWordAt(text));
    if (word.size() < 4 || (word.size() > 4 && isIdentifierChar(word[4])))
        return false;
    for (std::size_t i = 0; i < 4; ++i)
        if ((word[i] | 0x20) != "copy"[i])
            return false;
    return true;
}

bool endCopyIn(PGconn* conn)
{
    return libpq().PQputCopyEnd(conn, copyInRefusal) == 1;
}

bool skipCopyOut(PGconn* conn)
{
    for (;;) {
        char* line = nullptr;
        const int size = libpq().PQgetCopyData(conn, &line, 0);
        if (line)
            libpq().PQfreemem(line);
        if (size == -1)
            return true;
        if (size < 0)
            return false;
    }
}

} // namespace engine
