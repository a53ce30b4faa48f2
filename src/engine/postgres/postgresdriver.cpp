#include "engine/postgres/postgresdriver.h"

#include "engine/postgres/pgerrortext.h"
#include "engine/postgres/pghandles.h"
#include "engine/postgres/postgresconnection.h"

#include "engine/error.h"
#include "engine/quotedvalue.h"

#include <poll.h>

#include <chrono>
#include <string_view>
#include <vector>

namespace engine {

namespace {

struct KeywordOf {
    std::string_view parameter;
    const char* keyword;
};

// The definition's parameters and the libpq keywords they become.
constexpr KeywordOf keywordsOf[] = {
    {"SERVER NAME", "host"},
    {"PORT", "port"},
    {"DATABASE NAME", "dbname"},
    {"USER NAME", "user"},
    {"SSL MODE", "sslmode"},
};

const char* keywordOf(const Definition& definition, const std::string& parameter)
{
    for (const auto& k : keywordsOf)
        if (Parameters::sameName(k.parameter, parameter))
            return k.keyword;
    throw Error("database " + quotedValue(definition.name) + " (" + shortenedValue(definition.origin)
                + "): the POSTGRESQL driver has no parameter " + quotedValue(parameter));
}

// Null-terminated keyword and value arrays for PQconnectdbParams. The values
// point into the definition and the credentials: nothing here copies them,
// so the password exists in no object of ours beyond the caller's.
class ConnectParameters {
public:
    void add(const char* keyword, const char* value)
    {
        keywords_.push_back(keyword);
        values_.push_back(value);
    }
    const char* const* keywords()
    {
        terminate();
        return keywords_.data();
    }
    const char* const* values()
    {
        terminate();
        return values_.data();
    }

private:
    void terminate()
    {
        if (keywords_.empty() || keywords_.back()) {
            keywords_.push_back(nullptr);
            values_.push_back(nullptr);
        }
    }
    std::vector<const char*> keywords_;
    std::vector<const char*> values_;
};

constexpr auto connectTimeout = std::chrono::seconds(10);

// Waits up to 50 ms for the connection's socket to become ready for what
// libpq polls for.
void awaitSocket(PGconn* conn, PostgresPollingStatusType polling)
{
    pollfd socket{libpq().PQsocket(conn), static_cast<short>(polling == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
    if (socket.fd >= 0)
        ::poll(&socket, 1, 50);
}

// Drives a connect started with PQconnectStartParams to its end; false when
// it failed. Throws Error when stopped or when the server takes too long.
bool completeConnect(PGconn* conn, const Definition& definition, const std::atomic<bool>* stop)
{
    const auto deadline = std::chrono::steady_clock::now() + connectTimeout;
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    while (polling != PGRES_POLLING_OK && polling != PGRES_POLLING_FAILED) {
        awaitSocket(conn, polling);
        if (stop && stop->load())
            throw Error("connecting to database " + quotedValue(definition.name) + " was cancelled");
        if (std::chrono::steady_clock::now() > deadline)
            throw Error("cannot connect to database " + quotedValue(definition.name)
                        + ": the server did not answer within 10 seconds");
        polling = libpq().PQconnectPoll(conn);
    }
    return polling == PGRES_POLLING_OK;
}

} // namespace

std::unique_ptr<Connection> connectPostgres(const Definition& definition,
                                            const Credentials* credentials,
                                            const std::atomic<bool>* stop)
{
    ConnectParameters params;
    params.add("application_name", "tarnwick");
    params.add("client_encoding", "UTF8");
    params.add("connect_timeout", "10");
    // A peer that stops answering fails a wait within about 25 s.
    params.add("keepalives", "1");
    params.add("keepalives_idle", "10");
    params.add("keepalives_interval", "5");
    params.add("keepalives_count", "3");
    params.add("tcp_user_timeout", "30000"); // also when sent data stays unacknowledged
    for (const auto& [name, value] : definition.parameters.entries())
        params.add(keywordOf(definition, name), value.c_str());
    if (credentials) {
        if (!credentials->userName.empty())
            params.add("user", credentials->userName.c_str());
        params.add("password", credentials->password.c_str());
    }

    // Later keywords win over earlier ones; expand_dbname = 0 keeps a
    // database name from being read as a connection string.
    PgConnHandle conn(libpq().PQconnectStartParams(params.keywords(), params.values(), 0));
    const bool started = conn && libpq().PQstatus(conn.get()) != CONNECTION_BAD;
    if (!started || !completeConnect(conn.get(), definition, stop) || libpq().PQstatus(conn.get()) != CONNECTION_OK)
        throw Error("cannot connect to database " + quotedValue(definition.name) + ": "
                    + connectionErrorText(conn.get()));
    return std::make_unique<PostgresConnection>(std::move(conn));
}

} // namespace engine
