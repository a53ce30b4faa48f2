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
        certificates_ = std::make_unique<TestCertificates>();
        otherAuthority_ = std::make_unique<TestCertificates>();
        server().useCertificate(certificates_->serverCertificate(), certificates_->serverKey());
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
