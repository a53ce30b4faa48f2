#pragma once

#include "engine/postgres/pghandles.h"
#include "engine/postgres/placeholders.h"

#include "engine/error.h"
#include "engine/notice.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <utility>

namespace engine {

class PostgresCursor;

// The libpq connection that a connection shares with its statements and
// cursors, so that none of them outlives it: once closed, conn() is null.
// libpq runs one command at a time; a cursor that still reads its rows holds
// the connection until it ends or closes.
class PostgresSession {
public:
    explicit PostgresSession(PgConnHandle conn);
    PostgresSession(const PostgresSession&) = delete;
    PostgresSession& operator=(const PostgresSession&) = delete;

    // Null once closed.
    PGconn* conn() const { return conn_.get(); }

    // False once closed, or once libpq lost the connection.
    bool isOpen() const;

    // Ends the cursor that still reads (without a round trip: the server
    // stops when it finds the connection gone), then closes the connection.
    void close();

    // Sends the server a request to cancel what it runs for this session,
    // over a connection of its own on a thread of its own, so that a server
    // that does not answer holds up nobody. Returns at once.
    void interrupt() const;
    // The same, waiting up to deadline for the request to get through;
    // false when it did not (its thread is left to end by itself).
    bool cancelWithin(std::chrono::milliseconds deadline) const;
    // Shuts the connection's socket down from any thread, so that a call
    // waiting for the server returns at once; the connection is lost then,
    // and closing it resets it.
    void sever();

    // Throws Error unless a new command can be sent now.
    void checkReady() const;
    // Checks that a command can be sent, and notes for its failure whether a
    // transaction is open and whether the command is a COMMIT.
    void beginCommand(bool commits);

    // True once the connection was lost while a transaction was open.
    bool transactionLost() const;

    // The notices the server sent since the last call or discard.
    Notices takeNotices() { return std::exchange(notices_, {}); }
    void discardNotices() { notices_ = {}; }

    // The Error for a failed command (result may be null: the command could
    // not be sent), placed in the input text of `statement` when the server
    // names a place. When the failure ended the session, the connection
    // counts as lost from now on and the message says so.
    Error failure(const PGresult* result, const NumberedText* statement = nullptr);

    // Frees the notifications libpq has collected (after LISTEN). Nothing
    // reads them, and unread they pile up for as long as the session lasts.
    void dropNotifications();

    // Reads the rest of the command that was sent, so that the connection is
    // idle: a COPY TO STDOUT is read to its end and a COPY FROM STDIN ended
    // without data. A connection that cannot get there counts as lost.
    void drainResults();

    void beginStreaming(PostgresCursor* cursor) { streaming_ = cursor; }
    void endStreaming(const PostgresCursor* cursor);

private:
    static void receiveNotice(void* session, const PGresult* notice);
    // Marks the connection lost; false when it counted as lost before.
    bool markLost();

    PgConnHandle conn_;
    std::shared_ptr<PGcancel> cancel_; // outlives the session while a request is under way
    std::mutex socketMutex_; // keeps sever() from a socket that close() gives back
    int socket_ = -1;
    PostgresCursor* streaming_ = nullptr;
    Notices notices_;
    bool lost_ = false;
    bool inTransaction_ = false; // when the command under way was sent
    bool committing_ = false;    // the command under way is a COMMIT
};

} // namespace engine
