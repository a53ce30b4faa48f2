#pragma once

#include <libpq-fe.h>

#include <string>

namespace engine {

// The server's primary message of a failed result, with " (at character N)"
// when the server names a position; libpq's own message (trimmed) when the
// failure did not come from the server, e.g. a lost connection.
std::string resultErrorText(const PGresult* result, const PGconn* conn);

// libpq's message about the connection, without trailing line breaks.
std::string connectionErrorText(const PGconn* conn);

} // namespace engine
