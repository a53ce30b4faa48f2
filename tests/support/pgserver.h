#pragma once

#include "tempdir.h"

#include <filesystem>
#include <string>
#include <vector>

// A PostgreSQL server of a test program's own, from the system's
// PostgreSQL binaries: a fresh cluster in a temporary directory, listening
// on 127.0.0.1 at a free port and on a unix socket in that directory.
// The role `user` logs in with `password` (scram-sha-256) and owns the
// database `database`; the superuser "postgres" is trusted on the socket
// only. Run as root, the server runs as the system user "postgres", since
// PostgreSQL refuses to run as root. Every failure throws
// std::runtime_error with the commands' and the server's output.
class PgServer {
public:
    static constexpr const char* user = "tarnwick";
    static constexpr const char* password = "Secret-7-tarnwick";
    static constexpr const char* database = "tarnwick";
    static constexpr const char* host = "127.0.0.1";

    // Creates the cluster, starts the server, creates the role and database.
    PgServer();
    // A hot standby of primary, streaming from it: a copy taken by
    // pg_basebackup (-R -X stream -c fast), started at a port of its own.
    struct StandbyOf {
        const PgServer& primary;
    };
    explicit PgServer(StandbyOf standby);
    // Stops the server and removes its folder.
    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    // Stops the server ("fast": open sessions are ended). Does nothing when stopped.
    void stop();
    // Starts the stopped server again, on the same port.
    void start();
    bool running() const { return running_; }
    // Ends a standby's recovery (pg_ctl promote, waiting): it takes writes.
    void promote();
    // Turns TLS on with the server's certificate and key (PEM files, copied
    // into the cluster) and restarts the server. Clients keep their choice.
    // The role certificateUser, when a test creates it, logs in over TLS by
    // a client certificate of that name that authority signed.
    static constexpr const char* certificateUser = "certified";
    void useCertificate(const std::filesystem::path& certificate, const std::filesystem::path& key,
                        const std::filesystem::path& authority);

    int port() const { return port_; }
    const std::filesystem::path& socketDirectory() const { return directory_.path(); }

    // Runs sql as the superuser in database; throws with the server's message.
    void exec(const std::string& sql, const std::string& inDatabase = database);
    // The first value of the first row of sql, run as the superuser.
    std::string queryValue(const std::string& sql, const std::string& inDatabase = database);

private:
    void createCluster();
    void copyCluster(const PgServer& primary);
    void configure();
    // Runs a PostgreSQL program (as "postgres" when we are root); throws
    // with its output when it fails.
    void runTool(const std::string& tool, const std::vector<std::string>& args);
    std::string failureDetails() const;

    std::filesystem::path binDirectory_;
    TempDir directory_;
    int port_ = 0;
    bool running_ = false;
};
