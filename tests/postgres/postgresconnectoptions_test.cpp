// What a definition sets for the session and where libpq finds the rest:
// STATEMENT TIMEOUT and OPTIONS, the application name, a pg_service.conf
// service, and a password file for a login without a password.

#include "pgtestdefinition.h"
#include "pgtestvalue.h"
#include "tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// The login is the same for each caller, so what varies between tests is only the definition or
// the environment that libpq reads.
std::unique_ptr<engine::Connection> connectWith(const engine::Definition& definition)
{
    const engine::Credentials login = rightLogin();
    return engine::connectPostgres(definition, &login);
}

// --- STATEMENT TIMEOUT and OPTIONS -------------------------------------------

struct SessionCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    const char* statementTimeout;
    const char* options;
    // The server's own spelling, which picks the largest unit that divides the value: 90 seconds
    // shows as 90s because it is not a whole number of minutes, while 180 shows as 3min.
    const char* shownTimeout; // SHOW statement_timeout
    const char* shownPath;    // SHOW search_path
};

class PostgresSessionSettings : public ::testing::TestWithParam<SessionCase> {};

TEST_P(PostgresSessionSettings, ReachTheServerAtConnect)
{
    const SessionCase& c = GetParam();
    engine::Definition definition = testDefinition(server());
    // Both parameters are set even when the case leaves them empty, so offByDefault checks that an
    // empty value counts as no value.
    definition.parameters.set("STATEMENT TIMEOUT", c.statementTimeout);
    definition.parameters.set("OPTIONS", c.options);
    auto connection = connectWith(definition);
    EXPECT_EQ(valueOf(*connection, "SHOW statement_timeout"), c.shownTimeout);
    EXPECT_EQ(valueOf(*connection, "SHOW search_path"), c.shownPath);
}

// A bare number means seconds here, although the server itself reads a bare statement_timeout as
// milliseconds: "90" must arrive as 90s. When both parameters name the timeout, OPTIONS wins, so
// "1" with 7s in OPTIONS shows 7s.
const SessionCase sessionCases[] = {
    {"offByDefault", "", "", "0", "\"$user\", public"},
    {"zeroIsOff", "0", "", "0", "\"$user\", public"},
    {"wholeSeconds", "90", "", "90s", "\"$user\", public"},
    {"serverUnit", "250ms", "", "250ms", "\"$user\", public"},
    {"withOptions", "1", "-c search_path=elsewhere", "1s", "elsewhere"},
    {"optionsWin", "1", "-c statement_timeout=7s", "7s", "\"$user\", public"},
    {"optionsAlone", "", "-c statement_timeout=3min", "3min", "\"$user\", public"},
};

INSTANTIATE_TEST_SUITE_P(Values, PostgresSessionSettings, ::testing::ValuesIn(sessionCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The sleep of 5 seconds outlasts the limit of 1 second, so the server cancels it. Its message is
// expected whole, with no words of the driver around it.
TEST(PostgresStatementTimeout, StopsALongStatementInTheServersWords)
{
    engine::Definition definition = testDefinition(server());
    definition.parameters.set("STATEMENT TIMEOUT", "1");
    auto connection = connectWith(definition);
    EXPECT_EQ(failureOf([&] { connection->prepare("SELECT pg_sleep(5)")->execute(); }),
              "canceling statement due to statement timeout");
    // The timeout ends the statement and not the session, so the same connection must still
    // answer.
    EXPECT_EQ(valueOf(*connection, "SELECT 'still usable'"), "still usable");
}

// Each value breaks the form in its own way: "1.5" is not whole, "-1" has a sign, "10sec" has a
// unit outside the list, and "5 s" has a blank before an otherwise valid unit.
class PostgresStatementTimeoutRefused : public ::testing::TestWithParam<const char*> {};

TEST_P(PostgresStatementTimeoutRefused, BeforeAnyServerIsAsked)
{
    engine::Definition definition = testDefinition(server());
    definition.parameters.set("STATEMENT TIMEOUT", GetParam());
    // The text opens with the definition's name and place in the file. A failed attempt to connect
    // would open with "cannot connect to database" instead, so these words show that the value
    // itself was refused.
    EXPECT_EQ(failureOf([&] { connectWith(definition); }),
              "database 'DATA1' (test.conf:1): STATEMENT TIMEOUT '" + std::string(GetParam())
                  + "' is neither whole seconds nor a whole number with ms, s, min, h or d");
}

// A value with a blank would add server options of its own.
INSTANTIATE_TEST_SUITE_P(Values, PostgresStatementTimeoutRefused,
                         ::testing::Values("soon", "1.5", "-1", "5 s", "1 -c search_path=x", "10sec"));

// --- a service, and what the definition leaves to it ---------------------------

class PostgresService : public ::testing::Test {
protected:
    // The variable is set before the file exists. That order does no harm, because libpq opens the
    // service file only when a connection is made.
    PostgresService()
        : file_("PGSERVICEFILE", (folder_.path() / "pg_service.conf").string())
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a test connects.
        std::ofstream(folder_.path() / "pg_service.conf")
            << "[shop]\nhost=" << PgServer::host << "\nport=" << server().port() << "\ndbname=" << PgServer::database
            << "\napplication_name=from-service\noptions=-c search_path=from_service\n";
    }

    // A definition that names the service and leaves every other parameter
    // at the driver's default.
    static engine::Definition serviceDefinition()
    {
        const engine::Config config = engine::Config::fromText(
            "[DATA1]\nDRIVER = POSTGRESQL\nSERVICE = shop\nUSER NAME = tarnwick\n", "test.conf");
        return config.find("DATA1");
    }

    // Must stay declared before file_, whose initializer reads this folder's path: members are
    // built in the order of their declaration.
    TempDir folder_;
    ScopedVariable file_;
};

// Host, port and database can come only from the service here. The application name shows that the
// driver's default, "tarnwick", does not override the one in the service.
TEST_F(PostgresService, FillsWhatTheDefinitionLeavesOut)
{
    auto connection = connectWith(serviceDefinition());
    EXPECT_EQ(valueOf(*connection, "SELECT current_database()"), PgServer::database);
    EXPECT_EQ(valueOf(*connection, "SHOW application_name"), "from-service");
    EXPECT_EQ(valueOf(*connection, "SHOW search_path"), "from_service");
}

// The service still supplies host and port, while the two parameters set here win over its dbname
// and application_name.
TEST_F(PostgresService, GivesWayToTheDefinition)
{
    engine::Definition definition = serviceDefinition();
    definition.parameters.set("DATABASE NAME", "postgres");
    definition.parameters.set("APPLICATION NAME", "from-definition");
    auto connection = connectWith(definition);
    EXPECT_EQ(valueOf(*connection, "SELECT current_database()"), "postgres");
    EXPECT_EQ(valueOf(*connection, "SHOW application_name"), "from-definition");
}

TEST_F(PostgresService, ThatDoesNotExistIsAClearFailure)
{
    // The service file is there but holds only [shop], so the lookup fails inside libpq and its
    // reason follows the driver's opening words.
    engine::Definition definition = serviceDefinition();
    definition.parameters.set("SERVICE", "nosuch");
    EXPECT_EQ(failureOf([&] { connectWith(definition); }),
              "cannot connect to database 'DATA1': definition of service \"nosuch\" not found");
}

// Other tests find the driver's sessions in pg_stat_activity by the name "tarnwick". If this
// default changes, their queries match no session and must change with it.
TEST(PostgresApplicationName, IsTarnwickUnlessTheDefinitionNamesOne)
{
    EXPECT_EQ(valueOf(*connectToTestServer(), "SHOW application_name"), "tarnwick");
    engine::Definition definition = testDefinition(server());
    definition.parameters.set("APPLICATION NAME", "reports");
    EXPECT_EQ(valueOf(*connectWith(definition), "SHOW application_name"), "reports");
}

// --- the password file ---------------------------------------------------------

TEST(PostgresPasswordFile, GivesThePasswordOfALoginWithoutOne)
{
    TempDir folder;
    const std::filesystem::path file = folder.path() / "pgpass";
    // The fields are host, port, database, user and password. libpq takes the password from a line
    // whose first four match the connection, so they are built from the same constants as the
    // server.
    std::ofstream(file) << PgServer::host << ':' << server().port() << ':' << PgServer::database << ':'
                        << PgServer::user << ':' << PgServer::password << '\n';
    // libpq ignores a password file that others may read.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Set only once the file is complete and its permissions are narrowed, and in force until the
    // test ends.
    const ScopedVariable passfile("PGPASSFILE", file.string());

    // An empty password counts as none given, which is what sends libpq to the password file.
    const engine::Credentials noPassword{PgServer::user, ""};
    auto connection = engine::connectPostgres(testDefinition(server()), &noPassword);
    EXPECT_EQ(valueOf(*connection, "SELECT current_user"), PgServer::user);

    // A password typed in the login is the one used.
    const engine::Credentials wrong{PgServer::user, "not-the-password"};
    // The file with the right password is still in force, so a login that preferred it would
    // succeed and this failure would not come. Only part of the text is compared, as libpq puts
    // the server's address before it.
    EXPECT_NE(failureOf([&] { engine::connectPostgres(testDefinition(server()), &wrong); })
                  .find("password authentication failed"),
              std::string::npos);
}

} // namespace
