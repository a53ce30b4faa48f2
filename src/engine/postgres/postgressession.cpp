#include "engine/postgres/postgressession.h"

#include "engine/postgres/libpq.h"
#include "engine/postgres/pgcopy.h"
#include "engine/postgres/pgerrortext.h"
#include "engine/postgres/postgrescursor.h"

#include <sys/socket.h>

#include <future>
#include <thread>

namespace engine {

PostgresSession::PostgresSession(PgConnHandle conn)
    : conn_(std::move(conn)), cancel_(libpq().PQgetCancel(conn_.get()), PgCancelDeleter()),
      socket_(libpq().PQsocket(conn_.get()))
{
    libpq().PQsetNoticeReceiver(conn_.get(), &PostgresSession::receiveNotice, this);
}

void PostgresSession::receiveNotice(void* session, const PGresult* notice)
{
    const char* severity = libpq().PQresultErrorField(notice, PG_DIAG_SEVERITY);
    const char* message = libpq().PQresultErrorField(notice, PG_DIAG_MESSAGE_PRIMARY);
    static_cast<PostgresSession*>(session)->notices_.add(
        Notice{severity ? severity : "NOTICE", message ? message : libpq().PQresultErrorMessage(notice)});
}

void PostgresSession::sever()
{
    const std::lock_guard lock(socketMutex_);
    if (socket_ < 0)
        return;
    // Closed later, the socket resets the connection rather than waiting for
    // the server to take a FIN: a server process blocked on sending rows
    // that nobody reads then ends at once, not when the kernel gives up.
    const linger reset{1, 0};
    ::setsockopt(socket_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::shutdown(socket_, SHUT_RDWR);
}

void PostgresSession::interrupt() const
{
    cancelWithin(std::chrono::milliseconds(0));
}

// libpq 15's PQcancel has no timeout of its own: against a server that
// accepts the connection and never answers, it waits for as long as that lasts.
bool PostgresSession::cancelWithin(std::chrono::milliseconds deadline) const
{
    if (!cancel_)
        return false;
    auto sent = std::make_shared<std::promise<bool>>();
    std::future<bool> answer = sent->get_future();
    std::thread([cancel = cancel_, sent] {
        char message[256];
        sent->set_value(libpq().PQcancel(cancel.get(), message, sizeof message) == 1);
    }).detach();
    return answer.wait_for(deadline) == std::future_status::ready && answer.get();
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

void PostgresSession::beginCommand(bool commits)
{
    checkReady();
    const PGTransactionStatusType status = libpq().PQtransactionStatus(conn_.get());
    inTransaction_ = status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
    committing_ = commits;
}

Error PostgresSession::failure(const PGresult* result, const NumberedText* statement)
{
    std::string message = resultErrorText(result, conn_.get());
    if (endsTheSession(result, conn_.get())) {
        message = "the connection to the PostgreSQL server was lost: " + message;
        if (markLost() && inTransaction_)
            message += committing_ ? "; whether the transaction was committed is unknown"
                                   : "; the transaction that was open is gone (the server rolls it back)";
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
            markLost();
            return;
        }
    }
    dropNotifications();
    if (libpq().PQstatus(conn) != CONNECTION_OK)
        markLost();
}

bool PostgresSession::markLost()
{
    if (lost_)
        return false;
    lost_ = true;
    return true;
}

bool PostgresSession::transactionLost() const
{
    return inTransaction_ && (lost_ || (conn_ && libpq().PQstatus(conn_.get()) != CONNECTION_OK));
}

void PostgresSession::endStreaming(const PostgresCursor* cursor)
{
    if (streaming_ == cursor)
        streaming_ = nullptr;
}

} // namespace engine
