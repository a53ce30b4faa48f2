#pragma once

#include "engine/statement.h"

#include <memory>
#include <string>

namespace engine {

// An open connection to one database.
class Connection {
public:
    virtual ~Connection() = default;

    // Prepares one statement text. Throws Error with the engine's own text.
    virtual std::unique_ptr<Statement> prepare(const std::string& text) = 0;

    // False once closed, or once the engine lost the connection.
    virtual bool isOpen() const = 0;

    // Closes every open cursor of the connection, then the connection.
    virtual void close() = 0;

    // Asks the call running on this connection in another thread to stop
    // soon; that call then throws Error. Returns at once. Safe from any
    // thread while the connection object exists, also after close().
    virtual void interrupt() = 0;

    // Cuts the connection under a call that interrupt() did not stop (a
    // server that no longer answers): the call fails at once and the
    // connection is lost. Safe from any thread, like interrupt().
    virtual void sever() {}
};

} // namespace engine
