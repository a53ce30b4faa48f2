#pragma once

#include "pgserver.h"
#include "tempdir.h"

#include <sys/types.h>

#include <string>

// Debian's pgbouncer in front of a test's PgServer, on 127.0.0.1 at a free
// port, with one database name per pooling mode, each reaching the
// server's test database through a pool of two server connections: the
// test role logs in with its password. Run as root, pgbouncer runs as the
// system user "postgres", since it refuses to run as root. Every failure
// throws std::runtime_error with pgbouncer's log.
class PgBouncer {
public:
    enum class Pooling { Transaction, Statement };

    static constexpr int poolSize = 2;

    // Starts pgbouncer and waits until it takes connections.
    explicit PgBouncer(const PgServer& server);
    // Stops pgbouncer and removes its folder.
    ~PgBouncer();
    PgBouncer(const PgBouncer&) = delete;
    PgBouncer& operator=(const PgBouncer&) = delete;

    int port() const { return port_; }
    // The database name that pgbouncer pools in that mode.
    static const char* database(Pooling pooling);

private:
    void configure(const PgServer& server);
    void start();
    void awaitListening();
    std::string log() const;

    TempDir directory_;
    int port_ = 0;
    pid_t pid_ = -1;
};
