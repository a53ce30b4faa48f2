#pragma once

#include "tempdir.h"

#include <filesystem>

// A certificate authority of the test's own and a server certificate that
// it signed for 127.0.0.1 and localhost, made by the openssl program in a
// temporary folder. Each object is another authority. A failure throws
// std::runtime_error with openssl's output.
class TestCertificates {
public:
    TestCertificates();

    std::filesystem::path authority() const { return directory_ / "ca.crt"; }
    std::filesystem::path serverCertificate() const { return directory_ / "server.crt"; }
    std::filesystem::path serverKey() const { return directory_ / "server.key"; }

private:
    TempDir directory_;
};
