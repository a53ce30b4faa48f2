#include "engine/postgres/postgresdriver.h"

#include "engine/postgres/pgconnectparameters.h"
#include "engine/postgres/pgerrortext.h"
#include "engine/postgres/pghandles.h"
#include "engine/postgres/pghostlist.h"
#include "engine/postgres/postgresconnection.h"

#include "engine/error.h"
#include "engine/sql/quotedvalue.h"

#include <pg_config.h>
#include <poll.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

namespace engine {

namespace {

// The options of a connection as libpq resolved them: the definition's,
// then a service's, the environment's and libpq's defaults.
class ResolvedOptions {
public:
    explicit ResolvedOptions(PGconn* conn) : options_(libpq().PQconninfo(conn)) {}
    ~ResolvedOptions()
    {
        if (!options_)
            return;
        for (PQconninfoOption* o = options_; o->keyword; ++o)
            if (o->val && std::strcmp(o->keyword, "password") == 0)
                explicit_bzero(o->val, std::strlen(o->val));
        libpq().PQconninfoFree(options_);
    }
    ResolvedOptions(const ResolvedOptions&) = delete;
    ResolvedOptions& operator=(const ResolvedOptions&) = delete;

    const char* value(std::string_view keyword) const
    {
        for (const PQconninfoOption* o = options_; o && o->keyword; ++o)
            if (keyword == o->keyword)
                return o->val;
        return nullptr;
    }

    // The same options for a new connect, with the servers of hosts.
    ConnectParameters withServers(const PgHostList& hosts) const
    {
        ConnectParameters params;
        for (const PQconninfoOption* o = options_; o && o->keyword; ++o) {
            const std::string_view keyword = o->keyword;
            if (o->val && *o->val && keyword != "host" && keyword != "hostaddr" && keyword != "port")
                params.add(o->keyword, o->val);
        }
        for (auto [keyword, value] : {std::pair{"host", hosts.host()}, std::pair{"hostaddr", hosts.hostaddr()},
                                      std::pair{"port", hosts.port()}})
            if (!value.empty())
                params.addOwned(keyword, std::move(value));
        return params;
    }

private:
    PQconninfoOption* options_;
};

// How long one server may take, as libpq reads connect_timeout: whole
// seconds, at least 2; zero or less waits as long as it takes. Without a
// value, 10 seconds.
std::optional<std::chrono::seconds> serverTimeout(const char* value)
{
    if (!value || !*value)
        return std::chrono::seconds(10);
    char* end = nullptr;
    errno = 0;
    const long seconds = std::strtol(value, &end, 10);
    while (*end == ' ' || *end == '\t')
        ++end;
    if (end == value || *end || errno == ERANGE || seconds > INT_MAX)
        throw Error(std::string("invalid integer value \"") + shortenedValue(value)
                    + "\" for connection option \"connect_timeout\"");
    if (seconds <= 0)
        return std::nullopt;
    return std::chrono::seconds(seconds < 2 ? 2 : seconds);
}

// Waits up to 50 ms for the connection's socket to become ready for what
// libpq polls for.
void awaitSocket(PGconn* conn, PostgresPollingStatusType polling)
{
    pollfd socket{libpq().PQsocket(conn), static_cast<short>(polling == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
    if (socket.fd >= 0)
        ::poll(&socket, 1, 50);
}

// The server libpq tries now.
struct Server {
    std::string host;
    std::string port;
    bool operator==(const Server&) const = default;
};

Server serverOf(PGconn* conn)
{
    const char* host = libpq().PQhost(conn);
    const char* port = libpq().PQport(conn);
    return {host ? host : "", port ? port : ""};
}

enum class Outcome { Connected, Failed, ServerTimedOut };

// Drives a connect started with PQconnectStartParams to its end. Each
// server libpq tries gets timeout of its own; when one takes longer, its
// name is left in *late. Throws Error when stopped.
Outcome completeConnect(PGconn* conn, const Definition& definition, std::optional<std::chrono::seconds> timeout,
                        const std::atomic<bool>* stop, Server* late)
{
    Server server;
    auto deadline = std::chrono::steady_clock::time_point::max();
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    while (polling != PGRES_POLLING_OK && polling != PGRES_POLLING_FAILED) {
        if (Server now = serverOf(conn); timeout && now != server) {
            server = std::move(now);
            deadline = std::chrono::steady_clock::now() + *timeout;
        }
        awaitSocket(conn, polling);
        if (stop && stop->load())
            throw Error("connecting to database " + quotedValue(definition.name) + " was cancelled");
        if (std::chrono::steady_clock::now() > deadline) {
            *late = server;
            return Outcome::ServerTimedOut;
        }
        polling = libpq().PQconnectPoll(conn);
    }
    return polling == PGRES_POLLING_OK && libpq().PQstatus(conn) == CONNECTION_OK ? Outcome::Connected
                                                                                 : Outcome::Failed;
}

std::string lateText(const Server& server, std::chrono::seconds timeout)
{
    return "server \"" + server.host + "\", port " + (server.port.empty() ? DEF_PGPORT_STR : server.port)
        + " did not answer within " + std::to_string(timeout.count()) + " seconds";
}

// What libpq says of the servers it gave up on before the one that took too
// long, without the heading it already wrote for that one.
std::string earlierFailures(const PGconn* conn)
{
    const char* message = libpq().PQerrorMessage(conn);
    if (!message || !*message)
        return {};
    std::string text = connectionErrorText(conn);
    if (text.ends_with("failed:")) {
        const std::size_t lineBreak = text.rfind('\n');
        text.erase(lineBreak == std::string::npos ? 0 : lineBreak);
    }
    return text;
}

Error connectFailure(const Definition& definition, const std::string& late, const std::string& libpqText)
{
    std::string text = late;
    if (!libpqText.empty())
        text += (text.empty() ? "" : "\n") + libpqText;
    return Error("cannot connect to database " + quotedValue(definition.name) + ": " + text);
}

} // namespace

std::unique_ptr<Connection> connectPostgres(const Definition& definition,
                                            const Credentials* credentials,
                                            const std::atomic<bool>* stop)
{
    ConnectParameters params = connectParametersOf(definition, credentials);
    std::unique_ptr<ResolvedOptions> restart; // holds the values that params point to
    std::string late;                         // the servers given up on
    for (;;) {
        // Later keywords win over earlier ones; expand_dbname = 0 keeps a
        // database name from being read as a connection string.
        PgConnHandle conn(libpq().PQconnectStartParams(params.keywords(), params.values(), 0));
        restart.reset();
        if (!conn || libpq().PQstatus(conn.get()) == CONNECTION_BAD)
            throw connectFailure(definition, late, connectionErrorText(conn.get()));

        auto resolved = std::make_unique<ResolvedOptions>(conn.get());
        std::optional<std::chrono::seconds> timeout;
        try {
            timeout = serverTimeout(resolved->value("connect_timeout"));
        } catch (const Error& e) {
            throw connectFailure(definition, late, e.what());
        }
        Server server;
        const Outcome outcome = completeConnect(conn.get(), definition, timeout, stop, &server);
        if (outcome == Outcome::Connected)
            return std::make_unique<PostgresConnection>(std::move(conn));
        if (outcome == Outcome::Failed)
            throw connectFailure(definition, late, connectionErrorText(conn.get()));

        // libpq would wait for this server for ever: the connect starts
        // again without it, from the first of the others.
        late += (late.empty() ? "" : "\n") + lateText(server, *timeout);
        PgHostList servers(resolved->value("host"), resolved->value("hostaddr"), resolved->value("port"));
        if (servers.size() < 2 || servers.remove(server.host, server.port) == 0 || servers.size() == 0)
            throw connectFailure(definition, late, earlierFailures(conn.get()));
        params = resolved->withServers(servers);
        restart = std::move(resolved);
    }
}

} // namespace engine
