#pragma once

#include "engine/foldertablelist.h"
#include "engine/notice.h"
#include "engine/statement.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// Where one statement lies in a text: its bytes [begin, end).
struct TextSpan {
    std::size_t begin = 0;
    std::size_t end = 0;

    friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

// An open connection to one database.
class Connection {
public:
    virtual ~Connection() = default;

    // Prepares one statement text. Throws Error with the engine's own text.
    virtual std::unique_ptr<Statement> prepare(const std::string& text) = 0;

    // The statements of a text as this engine reads a script, in order: each
    // runs from the end of the one before (or the text's start) up to and
    // with the semicolon that ends it, or to the text's end. Pieces that
    // hold only blanks, comments and semicolons are left out. Prepares and
    // runs nothing.
    virtual std::vector<TextSpan> splitStatements(const std::string& text) const = 0;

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

    // The notices the engine sent beside the statement run last, since the
    // last call: those of its run, or of its preparation when that failed.
    virtual Notices takeNotices() { return {}; }

    // True once the connection was lost while a transaction was open on it:
    // the server rolls that transaction back (a COMMIT under way may have
    // committed it), and the session's settings are gone with it.
    virtual bool transactionLost() const { return false; }

    // The tables the connection offers as it installed them, with the names
    // that reach each (see ListedTable): a folder's SQLite tables and views,
    // then its table files, each part in the order of its names. Empty from
    // a driver that keeps no such list (PostgreSQL). Reads no file, unless
    // asked for Problems: then each table file's header is read (once, as
    // its first use would) to tell which cannot be read. Call it on the
    // thread that uses the connection.
    enum class TableDetail { Names, Problems };
    virtual std::vector<ListedTable> tables(TableDetail = TableDetail::Names) { return {}; }
    // Whether tables() is the connection's list (false for PostgreSQL).
    virtual bool listsTables() const { return false; }
};

} // namespace engine
