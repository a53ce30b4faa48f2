#pragma once

#include "tempdir.h"

#include <filesystem>
#include <string>

// A certificate authority of the test's own, a server certificate that it
// signed for 127.0.0.1 and localhost and a client certificate for the user
// clientName, made by the openssl program in a temporary folder. Each
// object is another authority. A failure throws std::runtime_error with
// openssl's output.
class TestCertificates {
public:
    explicit TestCertificates(const std::string& clientName);

    std::filesystem::path authority() const { return directory_ / "ca.crt"; }
    std::filesystem::path serverCertificate() const { return directory_ / "server.crt"; }
    std::filesystem::path serverKey() const { return directory_ / "server.key"; }
    std::filesystem::path clientCertificate() const { return directory_ / "client.crt"; }
    std::filesystem::path clientKey() const { return directory_ / "client.key"; }

private:
    TempDir directory_;
};
