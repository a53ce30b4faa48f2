// A definition that names several servers: libpq's comma lists, the server
// kind it asks for (TARGET SESSION ATTRS) against the suite's server and a
// hot standby of it, and a connect timeout of its own for each server.

#include "pgtestdefinition.h"
#include "pgtestvalue.h"
#include "silentlistener.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>

namespace {

engine::Definition definitionOf(const std::string& hosts, const std::string& ports)
{
    engine::Definition definition = testDefinition(server());
    definition.parameters.set("SERVER NAME", hosts);
    definition.parameters.set("PORT", ports);
    return definition;
}

std::unique_ptr<engine::Connection> connectWith(const engine::Definition& definition)
{
    const engine::Credentials login = rightLogin();
    return engine::connectPostgres(definition, &login);
}

// --- the server kind asked for, with a primary and a standby -----------------

enum class Lands { OnPrimary, OnStandby };

struct TargetCase {
    const char* name;
    const char* attrs;
    bool standbyFirst;
    Lands lands;
};

class PostgresTarget : public ::testing::TestWithParam<TargetCase> {
protected:
    static void SetUpTestSuite()
    {
        server().exec("CREATE TABLE IF NOT EXISTS written (who text)");
        server().exec(std::string("GRANT ALL ON written TO ") + PgServer::user);
        standby_ = std::make_unique<PgServer>(PgServer::StandbyOf{server()});
    }
    static void TearDownTestSuite() { standby_.reset(); }

    static inline std::unique_ptr<PgServer> standby_;
};

TEST_P(PostgresTarget, ConnectsToTheServerOfThatKind)
{
    const TargetCase& c = GetParam();
    const std::string primary = std::to_string(server().port());
    const std::string standby = std::to_string(standby_->port());
    engine::Definition definition = definitionOf("127.0.0.1,127.0.0.1", c.standbyFirst ? standby + "," + primary
                                                                                          : primary + "," + standby);
    definition.parameters.set("TARGET SESSION ATTRS", c.attrs);
    auto connection = connectWith(definition);

    const bool onPrimary = c.lands == Lands::OnPrimary;
    EXPECT_EQ(valueOf(*connection, "SELECT inet_server_port()::text"), onPrimary ? primary : standby);
    EXPECT_EQ(valueOf(*connection, "SELECT pg_is_in_recovery()::text"), onPrimary ? "false" : "true");
    if (onPrimary) {
        connection->prepare("INSERT INTO written VALUES ('" + std::string(c.name) + "')")->execute();
        EXPECT_EQ(server().queryValue("SELECT count(*) FROM written WHERE who = '" + std::string(c.name) + "'"), "1");
    }
}

const TargetCase targetCases[] = {
    {"anyTakesTheFirst", "any", true, Lands::OnStandby},
    {"emptyIsAny", "", true, Lands::OnStandby},
    {"readWriteSkipsTheStandby", "read-write", true, Lands::OnPrimary},
    {"primarySkipsTheStandby", "primary", true, Lands::OnPrimary},
    {"readOnlySkipsThePrimary", "read-only", false, Lands::OnStandby},
    {"standbySkipsThePrimary", "standby", false, Lands::OnStandby},
    {"preferStandbySkipsThePrimary", "prefer-standby", false, Lands::OnStandby},
};

INSTANTIATE_TEST_SUITE_P(Attrs, PostgresTarget, ::testing::ValuesIn(targetCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PostgresTarget, StandbyAskedForWhereThereIsNoneIsAClearFailure)
{
    engine::Definition definition = testDefinition(server());
    definition.parameters.set("TARGET SESSION ATTRS", "standby");
    const engine::Credentials login = rightLogin();
    EXPECT_EQ(failureOf([&] { engine::connectPostgres(definition, &login); }),
              "cannot connect to database 'DATA1': connection to server at \"127.0.0.1\", port "
                  + std::to_string(server().port()) + " failed: server is not in hot standby mode");
}

TEST(PostgresTarget, PreferStandbyTakesThePrimaryWhenThereIsNoStandby)
{
    engine::Definition definition = testDefinition(server());
    definition.parameters.set("TARGET SESSION ATTRS", "prefer-standby");
    auto connection = connectWith(definition);
    EXPECT_EQ(valueOf(*connection, "SELECT pg_is_in_recovery()::text"), "false");
}

// --- a server that takes the connection and never answers ---------------------

// The connect timeout is 2 seconds a server: the silent one costs that, and
// one connect to the local server takes far less than the rest of the bound
// (the default of 10 seconds would exceed it).
constexpr auto generousBound = std::chrono::seconds(9);

class PostgresSilentServer : public ::testing::TestWithParam<bool> {};

TEST_P(PostgresSilentServer, CostsTheConnectTimeoutAndTheNextServerConnects)
{
    const bool fromService = GetParam();
    const SilentListener silent;
    const std::string hosts = "127.0.0.1,127.0.0.1";
    const std::string ports = std::to_string(silent.port()) + "," + std::to_string(server().port());

    engine::Definition definition = definitionOf(hosts, ports);
    TempDir folder;
    std::unique_ptr<ScopedVariable> serviceFile;
    if (fromService) {
        // The service names the servers and the timeout; the definition
        // leaves them out, so each of them comes from the service.
        std::ofstream(folder.path() / "pg_service.conf") << "[cluster]\nhost=" << hosts << "\nport=" << ports
                                                           << "\nconnect_timeout=2\n";
        serviceFile = std::make_unique<ScopedVariable>("PGSERVICEFILE", (folder.path() / "pg_service.conf").string());
        definition.parameters.set("SERVER NAME", "");
        definition.parameters.set("PORT", "");
        definition.parameters.set("SERVICE", "cluster");
    } else {
        definition.parameters.set("CONNECT TIMEOUT", "2");
    }

    const auto start = std::chrono::steady_clock::now();
    auto connection = connectWith(definition);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(valueOf(*connection, "SELECT inet_server_port()::text"), std::to_string(server().port()));
    EXPECT_GE(took, std::chrono::seconds(2)) << "the silent server was not tried first";
    EXPECT_LT(took, generousBound);
}

INSTANTIATE_TEST_SUITE_P(Servers, PostgresSilentServer, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "namedByAService" : "namedByTheDefinition"; });

TEST(PostgresSilentServer, AloneFailsSayingItDidNotAnswer)
{
    const SilentListener silent;
    engine::Definition definition = definitionOf("127.0.0.1", std::to_string(silent.port()));
    definition.parameters.set("CONNECT TIMEOUT", "1"); // libpq's least is 2 seconds
    EXPECT_EQ(failureOf([&] { connectWith(definition); }),
              "cannot connect to database 'DATA1': server \"127.0.0.1\", port " + std::to_string(silent.port())
                  + " did not answer within 2 seconds");
}

TEST(PostgresSilentServer, BetweenServersThatRefuseFailsNamingEach)
{
    const SilentListener silent;
    const std::string closed = std::to_string(server().port() == 1 ? 2 : 1);
    engine::Definition definition = definitionOf("127.0.0.1,127.0.0.1", std::to_string(silent.port()) + "," + closed);
    definition.parameters.set("CONNECT TIMEOUT", "2");
    EXPECT_EQ(failureOf([&] { connectWith(definition); }),
              "cannot connect to database 'DATA1': server \"127.0.0.1\", port " + std::to_string(silent.port())
                  + " did not answer within 2 seconds\nconnection to server at \"127.0.0.1\", port " + closed
                  + " failed: Connection refused\n\tIs the server running on that host and accepting TCP/IP "
                    "connections?");
}

// --- values refused before any server is asked ---------------------------------

struct RefusedCase {
    const char* name;
    const char* parameter;
    const char* value;
    const char* message;
};

class PostgresRefusedValue : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(PostgresRefusedValue, FailsTheConnectNamingIt)
{
    const RefusedCase& c = GetParam();
    engine::Definition definition = definitionOf("127.0.0.1,127.0.0.1", std::to_string(server().port()));
    definition.parameters.set(c.parameter, c.value);
    EXPECT_EQ(failureOf([&] { connectWith(definition); }), c.message);
}

const RefusedCase refusedCases[] = {
    {"unknownTarget", "TARGET SESSION ATTRS", "read-mostly",
     "cannot connect to database 'DATA1': invalid target_session_attrs value: \"read-mostly\""},
    {"timeoutInWords", "CONNECT TIMEOUT", "soon",
     "cannot connect to database 'DATA1': invalid integer value \"soon\" for connection option "
     "\"connect_timeout\""},
    {"morePortsThanHosts", "PORT", "1,2,3",
     "cannot connect to database 'DATA1': could not match 3 port numbers to 2 hosts"},
};

INSTANTIATE_TEST_SUITE_P(Values, PostgresRefusedValue, ::testing::ValuesIn(refusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
