#pragma once

#include "engine/postgres/postgressession.h"
#include "engine/postgres/libpq.h"

#include "engine/cursor.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// How a column's text is stored in a batch, chosen by its type: as a
// number, as the number's own text (Decimal), as bytes, or as text.
enum class PgColumnKind : std::uint8_t { Integer, Real, Decimal, Bytes, Text };

// The column names and kinds of a prepared statement's result.
struct PgResultShape {
    std::vector<Column> columns;
    std::vector<PgColumnKind> kinds;

    static PgResultShape describe(const PGresult* description);
    // The one text column whose rows are the lines of a COPY TO STDOUT.
    static PgResultShape copyLines();
};

struct PgCopyLineDeleter {
    void operator()(char* line) const { libpq().PQfreemem(line); }
};
using PgCopyLine = std::unique_ptr<char, PgCopyLineDeleter>;

// One row of a result: a result of single-row mode, or a line of a COPY TO
// STDOUT with its size.
struct PgRow {
    PgResultHandle result;
    PgCopyLine line;
    std::size_t lineSize = 0;

    explicit operator bool() const { return result || line; }
};

// The result of one run, read in libpq's single-row mode: rows arrive as
// the server sends them and only the current row is held, for any statement
// that yields rows (also INSERT ... RETURNING, SHOW, EXPLAIN). A server-side
// cursor (DECLARE) would need a transaction around the user's statement and
// works only for SELECT and VALUES. The price is that the connection runs
// nothing else until the cursor ends or closes. A COPY TO STDOUT yields its
// lines, one row each; a COPY FROM STDIN is ended at once and fails, since
// there is no data to send it.
class PostgresCursor : public Cursor {
public:
    // How long close() waits for its cancel request to get through.
    static constexpr std::chrono::milliseconds cancelDeadline{1000};

    // Takes over the connection after the statement was sent; its failures
    // are placed in the statement's text. The rows' shape is the one their
    // first result gives, else the one described.
    PostgresCursor(std::shared_ptr<PostgresSession> session, PgResultShape shape,
                   std::shared_ptr<const NumberedText> statement);
    ~PostgresCursor() override;

    const std::vector<Column>& columns() const override { return shape_.columns; }
    bool fetch(RowBatch& batch, std::size_t maxRows) override;
    bool atEnd() const override { return atEnd_; }
    // Cancels the server's work when rows are still to come, then reads
    // what is left so the connection can run the next command.
    void close() override;

    // Waits for the first row or the end, so that a statement that fails
    // at once throws Error here.
    void awaitFirstRow();

    // Reads to the end of the result, discarding rows; throws Error when
    // the statement failed.
    void discardRest();

    // The server's command tag once the result ended ("UPDATE 3",
    // "CREATE TABLE"); empty before.
    const std::string& commandTag() const { return commandTag_; }

    // Marks the cursor ended without touching the connection, which is
    // about to close.
    void abandon()
    {
        pending_ = {};
        copying_ = false;
        atEnd_ = true;
    }

private:
    // The next row, or null at the end of the result. Throws Error when the
    // statement failed.
    PgRow nextRow();
    // The next line of a COPY TO STDOUT; after its last, the command's end.
    PgRow nextCopyLine();
    void takeShape(const PGresult* result);
    [[noreturn]] void refuseCopyIn();
    void appendRow(RowBatch& batch, const PgRow& row) const;
    // Reads the remaining results of the command and releases the connection.
    void finish();
    [[noreturn]] void fail(const PGresult* result);

    std::shared_ptr<PostgresSession> session_;
    PgResultShape shape_;
    std::shared_ptr<const NumberedText> statement_;
    PgRow pending_;
    bool copying_ = false;    // between a COPY TO STDOUT's start and its last line
    bool binaryCopy_ = false; // its lines are COPY's binary format
    bool atEnd_ = false;
    bool shaped_ = false; // the shape is the run's own
    std::string commandTag_;
};

} // namespace engine
