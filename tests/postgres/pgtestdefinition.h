#pragma once

#include "pgserverenvironment.h"

#include "engine/definition.h"
#include "engine/engine.h"
#include "engine/error.h"
#include "engine/postgres/postgresdriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

// A POSTGRESQL definition of the test server's database, reached over TCP.
inline engine::Definition testDefinition(const PgServer& server)
{
    engine::Definition definition;
    definition.name = "DATA1";
    definition.driver = "POSTGRESQL";
    definition.origin = "test.conf:1";
    definition.parameters = {{"SERVER NAME", PgServer::host},
                             {"PORT", std::to_string(server.port())},
                             {"DATABASE NAME", PgServer::database},
                             {"USER NAME", PgServer::user}};
    return definition;
}

inline engine::Credentials rightLogin()
{
    return {PgServer::user, PgServer::password};
}

// A connection to the test server as the test role.
inline std::unique_ptr<engine::Connection> connectToTestServer()
{
    const engine::Credentials login = rightLogin();
    return engine::connectPostgres(testDefinition(PgServerEnvironment::server()), &login);
}

// The message of the Error that action throws.
template <typename Action>
std::string failureOf(Action action)
{
    try {
        action();
    } catch (const engine::Error& e) {
        return e.what();
    }
    ADD_FAILURE() << "no engine::Error";
    return {};
}
