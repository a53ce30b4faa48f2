#pragma once

#include "pgserver.h"

#include <gtest/gtest.h>

#include <exception>
#include <memory>

// One PgServer for the whole test program. A server that cannot start
// fails the program; no test is skipped for it.
class PgServerEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        try {
            server_ = std::make_unique<PgServer>();
        } catch (const std::exception& e) {
            FAIL() << e.what();
        }
    }
    void TearDown() override { server_.reset(); }

    static PgServer& server() { return *server_; }

private:
    static inline std::unique_ptr<PgServer> server_;
};
