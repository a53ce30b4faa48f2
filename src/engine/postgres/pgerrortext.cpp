#include "engine/postgres/pgerrortext.h"

#include "engine/postgres/libpq.h"
#include "engine/sql/quotedvalue.h"

#include <charconv>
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
    std::string text = conn ? shortened(libpq().PQerrorMessage(conn)) : std::string();
    return text.empty() ? "out of memory while connecting" : text;
}

std::string resultErrorText(const PGresult* result, const PGconn* conn)
{
    if (!result)
        return connectionErrorText(conn);
    const char* primary = libpq().PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    if (!primary) {
        std::string text = shortened(libpq().PQresultErrorMessage(result));
        return text.empty() ? connectionErrorText(conn) : text;
    }
    std::string text = shortened(primary);
    if (const char* detail = libpq().PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL))
        text += "\nDETAIL: " + shortened(detail);
    if (const char* hint = libpq().PQresultErrorField(result, PG_DIAG_MESSAGE_HINT))
        text += "\nHINT: " + shortened(hint);
    return text;
}

std::optional<std::size_t> statementPosition(const PGresult* result, std::string_view sent)
{
    const char* field = result ? libpq().PQresultErrorField(result, PG_DIAG_STATEMENT_POSITION) : nullptr;
    if (!field)
        return std::nullopt;
    std::size_t position = 0;
    const std::string_view digits(field);
    if (std::from_chars(digits.data(), digits.data() + digits.size(), position).ec != std::errc()
        || position == 0)
        return std::nullopt;
    // The text is UTF-8 (the connection's client encoding): each character
    // starts with a byte that is not 10xxxxxx.
    std::size_t characters = 0;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if ((static_cast<unsigned char>(sent[i]) & 0xC0) == 0x80)
            continue;
        if (++characters == position)
            return i;
    }
    return sent.size();
}

bool endsTheSession(const PGresult* result, const PGconn* conn)
{
    if (libpq().PQstatus(conn) != CONNECTION_OK)
        return true;
    const char* severity =
        result ? libpq().PQresultErrorField(result, PG_DIAG_SEVERITY_NONLOCALIZED) : nullptr;
    return severity
        && (std::string_view(severity) == "FATAL" || std::string_view(severity) == "PANIC");
}

} // namespace engine
