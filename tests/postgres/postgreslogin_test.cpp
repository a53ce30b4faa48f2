#include "pgtestdefinition.h"

#include "engine/error.h"
#include "engine/rowbatch.h"

#include <gtest/gtest.h>

namespace {

// The single value of a one-row, one-column statement, as text.
std::string valueOf(engine::Connection& connection, const std::string& sql)
{
    auto cursor = connection.prepare(sql)->open();
    engine::RowBatch batch(1);
    cursor->fetch(batch, 2);
    EXPECT_EQ(batch.rowCount(), 1u) << sql;
    return batch.empty() ? std::string() : std::string(batch.value(0, 0).bytes);
}

// The message of the Error that connecting with definition and login throws.
std::string connectFailure(const engine::Definition& definition, const engine::Credentials* login)
{
    try {
        engine::connectPostgres(definition, login);
    } catch (const engine::Error& e) {
        return e.what();
    }
    ADD_FAILURE() << "connected although it should have failed";
    return {};
}

std::string tcpPrefix(int port)
{
    return "cannot connect to database 'DATA1': connection to server at \"127.0.0.1\", port "
        + std::to_string(port) + " failed: ";
}

TEST(PostgresLogin, RightPasswordOpensTheConnectionAsTheUser)
{
    const engine::Credentials login = rightLogin();
    auto connection = engine::connectPostgres(testDefinition(server()), &login);
    ASSERT_TRUE(connection->isOpen());
    EXPECT_EQ(valueOf(*connection, "SELECT current_user"), "tarnwick");
    EXPECT_EQ(valueOf(*connection, "SHOW client_encoding"), "UTF8");
    EXPECT_EQ(valueOf(*connection, "SHOW application_name"), "tarnwick");
    connection->close();
    EXPECT_FALSE(connection->isOpen());
}

TEST(PostgresLogin, WrongPasswordIsRefusedInTheServersWords)
{
    const engine::Credentials login{PgServer::user, "not-the-password"};
    EXPECT_EQ(connectFailure(testDefinition(server()), &login),
              tcpPrefix(server().port())
                  + "FATAL:  password authentication failed for user \"tarnwick\"");
}

TEST(PostgresLogin, MissingPasswordIsRefused)
{
    EXPECT_EQ(connectFailure(testDefinition(server()), nullptr),
              tcpPrefix(server().port()) + "fe_sendauth: no password supplied");
}

TEST(PostgresLogin, UserNameOfTheLoginReplacesTheDefinitions)
{
    server().exec("CREATE ROLE reader LOGIN PASSWORD 'reader-pw'");
    const engine::Credentials login{"reader", "reader-pw"};
    auto connection = engine::connectPostgres(testDefinition(server()), &login);
    EXPECT_EQ(valueOf(*connection, "SELECT current_user"), "reader");
}

TEST(PostgresLogin, BlankUserNameOfTheLoginKeepsTheDefinitions)
{
    const engine::Credentials login{"", PgServer::password};
    auto connection = engine::connectPostgres(testDefinition(server()), &login);
    EXPECT_EQ(valueOf(*connection, "SELECT current_user"), "tarnwick");
}

TEST(PostgresLogin, UnixSocketDirectoryAsServerName)
{
    engine::Definition definition = testDefinition(server());
    definition.parameters.set("SERVER NAME", server().socketDirectory().string());
    const engine::Credentials login = rightLogin();
    auto connection = engine::connectPostgres(definition, &login);
    EXPECT_EQ(valueOf(*connection, "SELECT inet_server_addr() IS NULL"), "t");
}

TEST(PostgresLogin, ServerThatIsDownIsAClearFailure)
{
    engine::Definition definition = testDefinition(server());
    const int closedPort = server().port() == 1 ? 2 : 1;
    definition.parameters.set("PORT", std::to_string(closedPort));
    const engine::Credentials login = rightLogin();
    EXPECT_EQ(connectFailure(definition, &login),
              tcpPrefix(closedPort)
                  + "Connection refused\n\tIs the server running on that host and accepting "
                    "TCP/IP connections?");
}

// Values reach libpq as they are: never read as connection strings or as
// more keywords, so they cannot add settings of their own.
struct LiteralValueCase {
    const char* name;
    const char* parameter;
    const char* value;
    const char* failure;
};

class PostgresLiteralValue : public ::testing::TestWithParam<LiteralValueCase> {};

TEST_P(PostgresLiteralValue, IsUsedVerbatim)
{
    const auto& c = GetParam();
    engine::Definition definition = testDefinition(server());
    definition.parameters.set(c.parameter, c.value);
    const engine::Credentials login = rightLogin();
    EXPECT_EQ(connectFailure(definition, &login), tcpPrefix(server().port()) + c.failure);
}

const LiteralValueCase literalValueCases[] = {
    {"keywordsInDatabaseName", "DATABASE NAME", "tarnwick user=postgres",
     "FATAL:  database \"tarnwick user=postgres\" does not exist"},
    {"uriAsDatabaseName", "DATABASE NAME", "postgresql:///postgres",
     "FATAL:  database \"postgresql:///postgres\" does not exist"},
};

INSTANTIATE_TEST_SUITE_P(Values, PostgresLiteralValue, ::testing::ValuesIn(literalValueCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PostgresLogin, ConfiguredDefinitionIgnoresThePathLine)
{
    const std::string text = "[DATA1]\nDRIVER = POSTGRESQL\nSERVER NAME = 127.0.0.1\nPORT = "
        + std::to_string(server().port()) + "\nDATABASE NAME = tarnwick\nUSER NAME = tarnwick\n";
    const engine::Config config = engine::Config::fromText(text, "engine.conf");
    EXPECT_TRUE(engine::needsLogin(config.find("data1")));
    const engine::Credentials login = rightLogin();
    auto connection = engine::connect(config, "DATA1", {{"path", "/some/dir/"}}, &login);
    EXPECT_EQ(valueOf(*connection, "SELECT current_database()"), "tarnwick");
}

TEST(PostgresLogin, UnknownParameterIsRefused)
{
    engine::Definition definition = testDefinition(server());
    definition.parameters.set("PATH", "/tmp");
    const engine::Credentials login = rightLogin();
    EXPECT_EQ(connectFailure(definition, &login),
              "database 'DATA1' (test.conf:1): the POSTGRESQL driver has no parameter 'PATH'");
}

TEST(PostgresLogin, UnknownSslModeIsRefusedByLibpq)
{
    engine::Definition definition = testDefinition(server());
    definition.parameters.set("SSL MODE", "sometimes");
    const engine::Credentials login = rightLogin();
    EXPECT_EQ(connectFailure(definition, &login),
              "cannot connect to database 'DATA1': invalid sslmode value: \"sometimes\"");
}

} // namespace
