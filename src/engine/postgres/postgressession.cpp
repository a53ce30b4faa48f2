#include "postgressession.h"

#include "pgerrortext.h"
#include "postgrescursor.h"

#include <thread>

namespace engine {

PostgresSession::PostgresSession(PgConnHandle conn)
    : conn_(std::move(conn)), cancel_(PQgetCancel(conn_.get()), PgCancelDeleter())
{
}

void PostgresSession::interrupt() const
{
    if (!cancel_)
        return;
    std::thread([cancel = cancel_] {
        char message[256];
        PQcancel(cancel.get(), message, sizeof message);
    }).detach();
}

bool PostgresSession::isOpen() const
{
    return conn_ && !lost_ && PQstatus(conn_.get()) == CONNECTION_OK;
}

void PostgresSession::close()
{
    if (PostgresCursor* cursor = streaming_) {
        streaming_ = nullptr;
        cursor->abandon();
    }
    conn_.reset();
}

void PostgresSession::checkReady() const
{
    if (!conn_)
        throw Error("the connection to the PostgreSQL server is closed");
    if (lost_ || PQstatus(conn_.get()) != CONNECTION_OK)
        throw Error("the connection to the PostgreSQL server was lost");
    if (streaming_)
        throw Error("another result of this connection is still being read; close it first");
}

Error PostgresSession::failure(const PGresult* result)
{
    std::string message = resultErrorText(result, conn_.get());
    if (endsTheSession(result, conn_.get())) {
        lost_ = true;
        message = "the connection to the PostgreSQL server was lost: " + message;
    }
    return Error(message);
}

void PostgresSession::endStreaming(const PostgresCursor* cursor)
{
    if (streaming_ == cursor)
        streaming_ = nullptr;
}

} // namespace engine
