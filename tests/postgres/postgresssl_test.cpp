// TLS to a server whose certificate the test's own authority signed: the
// definition names the authority (SSL ROOT CERT) and asks for verify-full.

#include "pgtestdefinition.h"
#include "pgtestvalue.h"
#include "testcertificates.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class PostgresSsl : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        certificates_ = std::make_unique<TestCertificates>(PgServer::certificateUser);
        otherAuthority_ = std::make_unique<TestCertificates>(PgServer::certificateUser);
        server().useCertificate(certificates_->serverCertificate(), certificates_->serverKey(),
                                certificates_->authority());
        server().exec(std::string("DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '")
                      + PgServer::certificateUser + "') THEN CREATE ROLE " + PgServer::certificateUser
                      + " LOGIN; END IF; END $$");
    }
    static void TearDownTestSuite()
    {
        certificates_.reset();
        otherAuthority_.reset();
    }

    static engine::Definition verifyFull(const std::string& host, const TestCertificates& authority)
    {
        engine::Definition definition = testDefinition(server());
        definition.parameters.set("SERVER NAME", host);
        definition.parameters.set("SSL MODE", "verify-full");
        definition.parameters.set("SSL ROOT CERT", authority.authority().string());
        return definition;
    }

    static std::string connectFailure(const engine::Definition& definition)
    {
        const engine::Credentials login = rightLogin();
        return failureOf([&] { engine::connectPostgres(definition, &login); });
    }

    static inline std::unique_ptr<TestCertificates> certificates_;
    static inline std::unique_ptr<TestCertificates> otherAuthority_;
};

class PostgresSslHost : public PostgresSsl, public ::testing::WithParamInterface<const char*> {};

TEST_P(PostgresSslHost, VerifyFullConnectsOverTls)
{
    const engine::Credentials login = rightLogin();
    auto connection = engine::connectPostgres(verifyFull(GetParam(), *certificates_), &login);
    EXPECT_EQ(valueOf(*connection, "SELECT ssl::text FROM pg_stat_ssl WHERE pid = pg_backend_pid()"), "true");
}

// The certificate names the server by its address and by its name.
INSTANTIATE_TEST_SUITE_P(Names, PostgresSslHost, ::testing::Values("127.0.0.1", "localhost"),
                         [](const auto& info) { return info.index == 0 ? "address" : "name"; });

TEST_F(PostgresSsl, VerifyFullRefusesACertificateOfAnotherAuthority)
{
    EXPECT_EQ(connectFailure(verifyFull("127.0.0.1", *otherAuthority_)),
              "cannot connect to database 'DATA1': connection to server at \"127.0.0.1\", port "
                  + std::to_string(server().port()) + " failed: SSL error: certificate verify failed");
}

// The server takes this role by its client certificate alone: no password.
TEST_F(PostgresSsl, ClientCertificateLogsIn)
{
    engine::Definition definition = verifyFull("127.0.0.1", *certificates_);
    definition.parameters.set("USER NAME", PgServer::certificateUser);
    definition.parameters.set("SSL CERT", certificates_->clientCertificate().string());
    definition.parameters.set("SSL KEY", certificates_->clientKey().string());
    const engine::Credentials login{PgServer::certificateUser, ""};
    auto connection = engine::connectPostgres(definition, &login);
    EXPECT_EQ(valueOf(*connection, "SELECT current_user"), PgServer::certificateUser);

    definition.parameters.set("SSL CERT", otherAuthority_->clientCertificate().string());
    definition.parameters.set("SSL KEY", otherAuthority_->clientKey().string());
    // The server ends the handshake; OpenSSL's alert varies with how it failed.
    const std::string refused = failureOf([&] { engine::connectPostgres(definition, &login); });
    const std::string prefix = "cannot connect to database 'DATA1': connection to server at \"127.0.0.1\", port "
        + std::to_string(server().port()) + " failed: SSL error: ";
    EXPECT_EQ(refused.substr(0, prefix.size()), prefix) << refused;
}

TEST_F(PostgresSsl, ClientCertificateWithoutItsKeyIsRefused)
{
    engine::Definition definition = verifyFull("127.0.0.1", *certificates_);
    definition.parameters.set("SSL CERT", certificates_->serverCertificate().string());
    definition.parameters.set("SSL KEY", "/nonexistent/client.key");
    EXPECT_EQ(connectFailure(definition),
              "cannot connect to database 'DATA1': connection to server at \"127.0.0.1\", port "
                  + std::to_string(server().port())
                  + " failed: certificate present, but not private key file \"/nonexistent/client.key\"");
}

} // namespace
