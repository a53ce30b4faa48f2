#pragma once

#include "engine/postgres/libpq.h"

#include <memory>

namespace engine {

// Owning handles for libpq objects; each frees its object on every path.
struct PgConnDeleter {
    void operator()(PGconn* conn) const { libpq().PQfinish(conn); }
};
struct PgResultDeleter {
    void operator()(PGresult* result) const { libpq().PQclear(result); }
};
struct PgCancelDeleter {
    void operator()(PGcancel* cancel) const { libpq().PQfreeCancel(cancel); }
};

// Memory that libpq allocated for the caller (PQunescapeBytea and the like).
struct PgMemoryDeleter {
    void operator()(void* memory) const { libpq().PQfreemem(memory); }
};

using PgConnHandle = std::unique_ptr<PGconn, PgConnDeleter>;
using PgResultHandle = std::unique_ptr<PGresult, PgResultDeleter>;
using PgCancelHandle = std::unique_ptr<PGcancel, PgCancelDeleter>;
using PgBytesHandle = std::unique_ptr<unsigned char, PgMemoryDeleter>;

} // namespace engine
