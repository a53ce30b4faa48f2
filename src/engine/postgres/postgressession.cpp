#include "engine/postgres/postgressession.h"

#include "engine/postgres/libpq.h"
#include "engine/postgres/pgcopy.h"
#include "engine/postgres/pgerrortext.h"
#include "engine/postgres/postgrescursor.h"

#include <sys/socket.h>

#include <thread>

namespace engine {

PostgresSession::PostgresSession(PgConnHandle conn)
    : conn_(std::move(conn)), cancel_(libpq().PQgetCancel(conn_.get()), PgCancelDeleter()),
      socket_(libpq().PQsocket(conn_.get()))
{
}

void PostgresSession::sever()
{
    const std::lock_guard lock(socketMutex_);
    if (socket_ >= 0)
        ::shutdown(socket_, SHUT_RDWR);
}

void PostgresSession::interrupt() const
{
    if (!cancel_)
        return;
    std::thread([cancel = cancel_] {
        char message[256];
        libpq().PQcancel(cancel.get(), message, sizeof message);
    }).detach();
}

bool PostgresSession::isOpen() const
{
    return conn_ && !lost_ && libpq().PQstatus(conn_.get()) == CONNECTION_OK;
}

void PostgresSession::close()
{
    if (PostgresCursor* cursor = streaming_) {
        streaming_ = nullptr;
        cursor->abandon();
    }
    const std::lock_guard lock(socketMutex_);
    socket_ = -1;
    conn_.reset();
}

void PostgresSession::checkReady() const
{
    if (!conn_)
        throw Error("the connection to the PostgreSQL server is closed");
    if (lost_ || libpq().PQstatus(conn_.get()) != CONNECTION_OK)
        throw Error("the connection to the PostgreSQL server was lost");
    if (streaming_)
        throw Error("another result of this connection is still being read; close it first");
}

Error PostgresSession::failure(const PGresult* result, const NumberedText* statement)
{
    std::string message = resultErrorText(result, conn_.get());
    if (endsTheSession(result, conn_.get())) {
        lost_ = true;
        message = "the connection to the PostgreSQL server was lost: " + message;
    }
    std::optional<std::size_t> offset;
    if (statement)
        if (const auto position = statementPosition(result, statement->text))
            offset = statement->inputOffset(*position);
    const char* sqlState = result ? libpq().PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return Error(message, offset, sqlState ? sqlState : "");
}

void PostgresSession::dropNotifications()
{
    if (!conn_)
        return;
    while (PGnotify* notification = libpq().PQnotifies(conn_.get()))
        libpq().PQfreemem(notification);
}

void PostgresSession::drainResults()
{
    PGconn* conn = conn_.get();
    if (!conn)
        return;
    while (const PgResultHandle result{libpq().PQgetResult(conn)}) {
        dropNotifications();
        bool ended = true;
        switch (libpq().PQresultStatus(result.get())) {
        case PGRES_COPY_OUT:
            ended = skipCopyOut(conn);
            break;
        case PGRES_COPY_IN:
            ended = endCopyIn(conn);
            break;
        case PGRES_COPY_BOTH: // replication only; nothing of ours can end it
            ended = false;
            break;
        default:
            break;
        }
        // libpq stays in the COPY state when it could not leave it, and would
        // hand out the same status for ever.
        if (!ended) {
            lost_ = true;
            return;
        }
    }
    dropNotifications();
}

void PostgresSession::endStreaming(const PostgresCursor* cursor)
{
    if (streaming_ == cursor)
        streaming_ = nullptr;
}

} // namespace engine
