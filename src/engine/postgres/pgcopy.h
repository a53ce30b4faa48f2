#pragma once

#include <libpq-fe.h>

#include <string_view>

namespace engine {

// Whether text is a COPY statement: its first word, after blanks and
// comments, is COPY. The server describes a COPY as yielding no rows, yet
// COPY ... TO STDOUT sends its lines as data of its own.
bool isCopyStatement(std::string_view text);

// The error a COPY FROM STDIN fails with: Tarnwick has no data to send it.
extern const char* const copyInRefusal;

// Ends a COPY FROM STDIN that the server has started, sending no data.
// Returns false when the connection failed.
bool endCopyIn(PGconn* conn);

// Reads and drops the lines of a COPY TO STDOUT up to its end. Returns false
// when the connection failed.
bool skipCopyOut(PGconn* conn);

} // namespace engine
