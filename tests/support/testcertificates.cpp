#include "testcertificates.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs openssl with args in folder, its output in folder/openssl.log;
// throws with that output when it fails.
void openssl(const fs::path& folder, std::vector<std::string> args)
{
    args.insert(args.begin(), "openssl");
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const fs::path log = folder / "openssl.log";
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0 && chdir(folder.c_str()) == 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            execvp("openssl", argv.data());
        }
        _exit(127);
    }
    int status = 0;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR)
        ;
    if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::ifstream in(log);
        std::ostringstream text;
        text << in.rdbuf();
        throw std::runtime_error("test certificates: openssl " + args[1] + " failed (install openssl)\n"
                                 + text.str());
    }
}

} // namespace

TestCertificates::TestCertificates(const std::string& clientName)
{
    const fs::path dir = directory_.path();
    const std::vector<std::string> newKey = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    const auto withNewKey = [&](std::vector<std::string> args) {
        args.insert(args.begin() + 2, newKey.begin(), newKey.end());
        return args;
    };
    openssl(dir, withNewKey({"req", "-x509", "-days", "2", "-subj", "/CN=Tarnwick test authority", "-keyout",
                             "ca.key", "-out", "ca.crt"}));
    std::ofstream(dir / "server.ext") << "subjectAltName = IP:127.0.0.1, DNS:localhost\n";
    for (const auto& [name, subject, extensions] :
         {std::tuple{"server", std::string("/CN=localhost"), std::string("server.ext")},
          std::tuple{"client", "/CN=" + clientName, std::string()}}) {
        const std::string stem = name;
        openssl(dir, withNewKey({"req", "-new", "-subj", subject, "-keyout", stem + ".key", "-out", stem + ".csr"}));
        std::vector<std::string> sign = {"x509", "-req", "-in", stem + ".csr", "-CA", "ca.crt", "-CAkey", "ca.key",
                                         "-CAcreateserial", "-days", "2", "-out", stem + ".crt"};
        if (!extensions.empty())
            sign.insert(sign.end(), {"-extfile", extensions});
        openssl(dir, sign);
    }
    // libpq refuses a client key that others can read.
    fs::permissions(clientKey(), fs::perms::owner_read | fs::perms::owner_write);
}
