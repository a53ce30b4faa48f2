#pragma once

#include "pgserver.h"

#include <gtest/gtest.h>

#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

// One PgServer for the whole test program. A server that cannot start
// fails the program and every test that asks for it; none is skipped.
class PgServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        try {
            server_ = std::make_unique<PgServer>();
        } catch (const std::exception& e) {
            startFailure_ = e.what();
            ADD_FAILURE() << startFailure_;
        }
    }
    void TearDown() override { server_.reset(); }

    // The running server; throws, failing the calling test, when it did not start.
    static PgServer& server()
    {
        if (!server_)
            throw std::runtime_error(startFailure_);
        return *server_;
    }

private:
    static inline std::unique_ptr<PgServer> server_;
    static inline std::string startFailure_;
};

// A test program that includes this header starts the one server for all its tests.
inline const ::testing::Environment* const pgServerEnvironment =
    ::testing::AddGlobalTestEnvironment(new PgServerEnvironment);

// The running test server.
inline PgServer& server()
{
    return PgServerEnvironment::server();
}
