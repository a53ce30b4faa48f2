#pragma once

#include <libpq-fe.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The server's words for a failed result: its primary message, then its
// DETAIL and HINT lines where it gives them ("DETAIL: Key (id)=(1) already
// exists."); libpq's own message (trimmed) when the failure did not come from
// the server. A null result stands for a command that could not be sent.
std::string resultErrorText(const PGresult* result, const PGconn* conn);

// Where in `sent`, the statement text as the server got it, the server places
// the failure: a byte offset, from the server's position, which counts
// characters from 1. Null when the server names no place.
std::optional<std::size_t> statementPosition(const PGresult* result, std::string_view sent);

// Whether the failure ended the session: libpq lost the connection, or the
// server said FATAL (it closes the session after such a message).
bool endsTheSession(const PGresult* result, const PGconn* conn);

// libpq's message about the connection, without trailing line breaks.
std::string connectionErrorText(const PGconn* conn);

} // namespace engine
