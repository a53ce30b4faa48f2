#include "engine/postgres/postgrescursor.h"

#include "engine/postgres/libpq.h"
#include "engine/postgres/pgcopy.h"

#include "engine/error.h"

#include <cassert>
#include <charconv>
#include <utility>

namespace engine {

namespace {

// Type OIDs of PostgreSQL's built-in number and byte types; they never change.
constexpr Oid int8Oid = 20, int2Oid = 21, int4Oid = 23, oidOid = 26;
constexpr Oid float4Oid = 700, float8Oid = 701;
constexpr Oid numericOid = 1700, moneyOid = 790;
constexpr Oid byteaOid = 17;

PgColumnKind kindOf(Oid type)
{
    switch (type) {
    case int2Oid: case int4Oid: case int8Oid: case oidOid:
        return PgColumnKind::Integer;
    case float4Oid: case float8Oid:
        return PgColumnKind::Real;
    case numericOid: case moneyOid:
        return PgColumnKind::Decimal;
    case byteaOid:
        return PgColumnKind::Bytes;
    default:
        return PgColumnKind::Text;
    }
}

// Stores a bytea value's text form (hex or escape, as bytea_output says) as its bytes.
void addBytes(RowBatch& batch, const char* text)
{
    std::size_t size = 0;
    const PgBytesHandle bytes(libpq().PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size));
    if (!bytes)
        throw Error("out of memory while reading a bytea value");
    batch.addBlob(bytes.get(), size);
}

// Stores the value as its column's kind says: a number when its text parses
// whole (else as text), a decimal as written, bytes decoded.
void addValue(RowBatch& batch, PgColumnKind kind, const char* text, std::size_t size)
{
    const char* end = text + size;
    if (kind == PgColumnKind::Decimal)
        return batch.addDecimal(text, size);
    if (kind == PgColumnKind::Bytes)
        return addBytes(batch, text);
    if (kind == PgColumnKind::Integer) {
        std::int64_t v = 0;
        const auto parsed = std::from_chars(text, end, v);
        if (parsed.ec == std::errc() && parsed.ptr == end)
            return batch.addInteger(v);
    } else if (kind == PgColumnKind::Real) {
        double v = 0;
        const auto parsed = std::from_chars(text, end, v);
        if (parsed.ec == std::errc() && parsed.ptr == end)
            return batch.addReal(v);
    }
    batch.addText(text, size);
}

} // namespace

PgResultShape PgResultShape::describe(const PGresult* description)
{
    PgResultShape shape;
    const int count = libpq().PQnfields(description);
    shape.columns.reserve(count);
    shape.kinds.reserve(count);
    for (int i = 0; i < count; ++i) {
        shape.columns.push_back(Column{libpq().PQfname(description, i)});
        shape.kinds.push_back(kindOf(libpq().PQftype(description, i)));
    }
    return shape;
}

PgResultShape PgResultShape::copyLines()
{
    PgResultShape shape;
    shape.columns.push_back(Column{"COPY"});
    shape.kinds.push_back(PgColumnKind::Text);
    return shape;
}

PostgresCursor::PostgresCursor(std::shared_ptr<PostgresSession> session, PgResultShape shape,
                               std::shared_ptr<const NumberedText> statement)
    : session_(std::move(session)), shape_(std::move(shape)), statement_(std::move(statement))
{
    session_->beginStreaming(this);
}

PostgresCursor::~PostgresCursor()
{
    close();
}

bool PostgresCursor::fetch(RowBatch& batch, std::size_t maxRows)
{
    assert(batch.columnCount() == static_cast<int>(shape_.columns.size()));
    session_->dropNotifications();
    for (std::size_t n = 0; n < maxRows; ++n) {
        const PgRow row = nextRow();
        if (!row)
            break;
        appendRow(batch, row);
    }
    return !atEnd_;
}

void PostgresCursor::discardRest()
{
    while (nextRow())
        ;
}

void PostgresCursor::awaitFirstRow()
{
    pending_ = nextRow();
}

PgRow PostgresCursor::nextRow()
{
    if (pending_)
        return std::exchange(pending_, {});
    if (atEnd_)
        return {};
    if (copying_)
        return nextCopyLine();
    PgResultHandle result(libpq().PQgetResult(session_->conn()));
    if (!result) {
        finish();
        return {};
    }
    switch (libpq().PQresultStatus(result.get())) {
    case PGRES_SINGLE_TUPLE:
        takeShape(result.get());
        return PgRow{std::move(result), nullptr, 0};
    case PGRES_TUPLES_OK:
        takeShape(result.get());
        [[fallthrough]];
    case PGRES_COMMAND_OK:
    case PGRES_EMPTY_QUERY:
        commandTag_ = libpq().PQcmdStatus(result.get());
        finish();
        return {};
    case PGRES_COPY_OUT:
        copying_ = true;
        binaryCopy_ = libpq().PQbinaryTuples(result.get()) == 1;
        return nextCopyLine();
    case PGRES_COPY_IN:
        refuseCopyIn();
    default:
        fail(result.get());
    }
}

PgRow PostgresCursor::nextCopyLine()
{
    char* line = nullptr;
    const int size = libpq().PQgetCopyData(session_->conn(), &line, 0);
    if (size >= 0)
        return PgRow{nullptr, PgCopyLine(line), static_cast<std::size_t>(size)};
    copying_ = false;
    if (size == -1) // the lines ended; the command's own result follows
        return nextRow();
    // The connection failed: libpq's message says why, and reading on is
    // left to finish(), which gives up on a COPY it cannot leave.
    fail(nullptr);
}

// The run's own description of its rows, which its first result carries:
// the table a statement reads may have changed since it was prepared.
void PostgresCursor::takeShape(const PGresult* result)
{
    if (shaped_)
        return;
    shaped_ = true;
    shape_ = PgResultShape::describe(result);
}

void PostgresCursor::refuseCopyIn()
{
    endCopyIn(session_->conn());
    // The server answers the ended COPY with an error that repeats our text.
    finish();
    throw Error(copyInRefusal);
}

void PostgresCursor::close()
{
    pending_ = {};
    if (atEnd_)
        return;
    PGconn* conn = session_->conn();
    // The cancel request goes over a connection of its own; whatever the
    // server sent before it stopped is read and dropped by finish(). A
    // request that does not get through in time (a server that no longer
    // answers) leaves the connection cut, so that nothing waits on it.
    if (libpq().PQstatus(conn) == CONNECTION_OK && !session_->cancelWithin(cancelDeadline))
        session_->sever();
    finish();
}

void PostgresCursor::appendRow(RowBatch& batch, const PgRow& pgRow) const
{
    if (pgRow.line) {
        assert(shape_.kinds.size() == 1);
        batch.beginRow();
        std::size_t size = pgRow.lineSize;
        if (binaryCopy_)
            return batch.addBlob(pgRow.line.get(), size);
        if (size > 0 && pgRow.line.get()[size - 1] == '\n')
            --size;
        return batch.addText(pgRow.line.get(), size);
    }
    const PGresult* row = pgRow.result.get();
    // Every row of a result has the shape its first row gave.
    assert(libpq().PQnfields(row) == static_cast<int>(shape_.kinds.size()) && libpq().PQntuples(row) == 1);
    batch.beginRow();
    for (int column = 0; column < static_cast<int>(shape_.kinds.size()); ++column) {
        if (libpq().PQgetisnull(row, 0, column))
            batch.addNull();
        else
            addValue(batch, shape_.kinds[column], libpq().PQgetvalue(row, 0, column),
                     static_cast<std::size_t>(libpq().PQgetlength(row, 0, column)));
    }
}

void PostgresCursor::finish()
{
    atEnd_ = true;
    copying_ = false;
    session_->endStreaming(this);
    session_->drainResults();
}

// The failure is worded before finish() reads on, which may find the
// connection gone: the failure is the one that ended the session.
void PostgresCursor::fail(const PGresult* result)
{
    Error error = session_->failure(result, statement_.get());
    finish();
    throw error;
}

} // namespace engine
