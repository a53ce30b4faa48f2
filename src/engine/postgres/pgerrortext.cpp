#include "pgerrortext.h"

#include "engine/quotedvalue.h"

#include <string_view>

namespace engine {

static std::string trimmed(std::string_view text)
{
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

// The server's and libpq's texts repeat names and values from the statement
// and the definition, which may be of any length.
static std::string shortened(std::string_view text)
{
    return shortenedValue(trimmed(text), engineTextCharacterLimit);
}

std::string connectionErrorText(const PGconn* conn)
{
    std::string text = conn ? shortened(PQerrorMessage(conn)) : std::string();
    return text.empty() ? "out of memory while connecting" : text;
}

std::string resultErrorText(const PGresult* result, const PGconn* conn)
{
    if (!result)
        return connectionErrorText(conn);
    const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    if (!primary) {
        std::string text = shortened(PQresultErrorMessage(result));
        return text.empty() ? connectionErrorText(conn) : text;
    }
    std::string text = shortened(primary);
    if (const char* position = PQresultErrorField(result, PG_DIAG_STATEMENT_POSITION))
        text += std::string(" (at character ") + position + ")";
    return text;
}

bool endsTheSession(const PGresult* result, const PGconn* conn)
{
    if (PQstatus(conn) != CONNECTION_OK)
        return true;
    const char* severity =
        result ? PQresultErrorField(result, PG_DIAG_SEVERITY_NONLOCALIZED) : nullptr;
    return severity
        && (std::string_view(severity) == "FATAL" || std::string_view(severity) == "PANIC");
}

} // namespace engine
