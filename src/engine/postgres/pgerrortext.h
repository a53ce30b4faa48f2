#pragma once

#include <libpq-fe.h>

#include <string>

namespace engine {

// The server's primary message of a failed result, with " (at character N)"
// when the server names a position; libpq's own message (trimmed) when the
// failure did not come from the server. A null result stands for a command
// that could not be sent.
std::string resultErrorText(const PGresult* result, const PGconn* conn);

// Whether the failure ended the session: libpq lost the connection, or the
// server said FATAL (it closes the session after such a message).
bool endsTheSession(const PGresult* result, const PGconn* conn);

// libpq's message about the connection, without trailing line breaks.
std::string connectionErrorText(const PGconn* conn);

} // namespace engine
