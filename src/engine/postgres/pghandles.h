#pragma once

#include <libpq-fe.h>

#include <memory>

namespace engine {

// Owning handles for libpq objects; each frees its object on every path.
struct PgConnDeleter {
    void operator()(PGconn* conn) const { PQfinish(conn); }
};
struct PgResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
struct PgCancelDeleter {
    void operator()(PGcancel* cancel) const { PQfreeCancel(cancel); }
};

using PgConnHandle = std::unique_ptr<PGconn, PgConnDeleter>;
using PgResultHandle = std::unique_ptr<PGresult, PgResultDeleter>;
using PgCancelHandle = std::unique_ptr<PGcancel, PgCancelDeleter>;

} // namespace engine
