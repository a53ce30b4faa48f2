#include "pgbouncer.h"

#include "runningasroot.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr const char* program = "/usr/sbin/pgbouncer";
constexpr const char* systemUser = "postgres";

std::runtime_error failure(const std::string& what)
{
    return std::runtime_error("pgbouncer test pooler: " + what);
}

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

// A TCP port on 127.0.0.1 that nothing listens on right now.
int freePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    const bool ok = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    if (fd >= 0)
        close(fd);
    if (!ok)
        throw failure("cannot find a free port on 127.0.0.1");
    return ntohs(address.sin_port);
}

bool accepts(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopback(port);
    const bool ok = fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        close(fd);
    return ok;
}

const passwd& systemUserEntry()
{
    const passwd* pg = getpwnam(systemUser);
    if (!pg)
        throw failure("running as root needs the system user \"postgres\" (from the postgresql package)");
    return *pg;
}

} // namespace

const char* PgBouncer::database(Pooling pooling)
{
    return pooling == Pooling::Transaction ? "pooled_transaction" : "pooled_statement";
}

PgBouncer::PgBouncer(const PgServer& server)
    : directory_(runningAsRoot() ? fs::path("/tmp") : fs::temp_directory_path()), port_(freePort())
{
    if (access(program, X_OK) != 0)
        throw failure(std::string("no ") + program + "; install Debian's pgbouncer package");
    configure(server);
    start();
    awaitListening();
}

PgBouncer::~PgBouncer()
{
    if (pid_ <= 0)
        return;
    kill(pid_, SIGINT); // pgbouncer's immediate shutdown
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

void PgBouncer::configure(const PgServer& server)
{
    const std::string backend = std::string("host=") + PgServer::host + " port=" + std::to_string(server.port())
        + " dbname=" + PgServer::database + " pool_size=" + std::to_string(poolSize);
    std::ofstream ini(directory_ / "pgbouncer.ini");
    ini << "[databases]\n"
        << database(Pooling::Transaction) << " = " << backend << " pool_mode=transaction\n"
        << database(Pooling::Statement) << " = " << backend << " pool_mode=statement\n"
        << "[pgbouncer]\n"
        << "listen_addr = 127.0.0.1\n"
        << "listen_port = " << port_ << "\n"
        << "unix_socket_dir =\n"
        << "auth_type = scram-sha-256\n"
        << "auth_file = " << (directory_ / "users.txt").string() << "\n"
        << "logfile = " << (directory_ / "pgbouncer.log").string() << "\n"
        << "pidfile = " << (directory_ / "pgbouncer.pid").string() << "\n"
        << "max_client_conn = 100\n"
        << "ignore_startup_parameters = extra_float_digits\n";
    std::ofstream users(directory_ / "users.txt");
    users << '"' << PgServer::user << "\" \"" << PgServer::password << "\"\n";
    if (!ini || !users)
        throw failure("cannot write the configuration in " + directory_.path().string());
    ini.close();
    users.close();
    if (runningAsRoot()) {
        const passwd& pg = systemUserEntry();
        for (const fs::path& path : {directory_.path(), directory_ / "pgbouncer.ini", directory_ / "users.txt"})
            if (chown(path.c_str(), pg.pw_uid, pg.pw_gid) != 0)
                throw failure("cannot hand " + path.string() + " to the user \"postgres\"");
    }
}

void PgBouncer::start()
{
    const std::string ini = (directory_ / "pgbouncer.ini").string();
    const std::string output = (directory_ / "output.log").string();
    uid_t uid = 0;
    gid_t gid = 0;
    if (runningAsRoot()) {
        uid = systemUserEntry().pw_uid;
        gid = systemUserEntry().pw_gid;
    }
    pid_ = fork();
    if (pid_ < 0)
        throw failure("cannot start " + std::string(program));
    if (pid_ == 0) {
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const int in = open("/dev/null", O_RDONLY);
        if (out >= 0 && in >= 0 && (!runningAsRoot() || (setgid(gid) == 0 && setuid(uid) == 0))) {
            dup2(in, STDIN_FILENO);
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            execl(program, program, ini.c_str(), static_cast<char*>(nullptr));
        }
        _exit(127);
    }
}

void PgBouncer::awaitListening()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!accepts(port_)) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw failure("pgbouncer ended at its start\n" + log());
        }
        if (std::chrono::steady_clock::now() > deadline)
            throw failure("pgbouncer does not listen on port " + std::to_string(port_) + "\n" + log());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::string PgBouncer::log() const
{
    std::ostringstream text;
    for (const char* name : {"output.log", "pgbouncer.log"})
        text << "--- " << name << ":\n" << std::ifstream(directory_ / name).rdbuf();
    return text.str();
}
