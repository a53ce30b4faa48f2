#include "pgserver.h"

#include "runningasroot.h"

#include <libpq-fe.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

constexpr const char* superuser = "postgres";

std::runtime_error failure(const std::string& what)
{
    return std::runtime_error("PostgreSQL test server: " + what);
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The first line printed by command, or "" when it fails.
std::string firstLineOf(const char* command)
{
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command, "r"), pclose);
    if (!pipe)
        return {};
    char line[4096] = {};
    if (!fgets(line, sizeof line, pipe.get()))
        return {};
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// TARNWICK_PG_BINDIR, else what pg_config says, else Debian's PostgreSQL 15.
fs::path findBinDirectory()
{
    std::vector<fs::path> candidates;
    if (const char* dir = std::getenv("TARNWICK_PG_BINDIR"))
        candidates.emplace_back(dir);
    if (std::string dir = firstLineOf("pg_config --bindir 2>/dev/null"); !dir.empty())
        candidates.emplace_back(dir);
    candidates.emplace_back("/usr/lib/postgresql/15/bin");
    for (const auto& dir : candidates)
        if (fs::exists(dir / "initdb") && fs::exists(dir / "pg_ctl"))
            return dir;
    throw failure("no PostgreSQL server binaries (initdb, pg_ctl); install postgresql-15 "
                  "or set TARNWICK_PG_BINDIR");
}

// A TCP port on 127.0.0.1 that nothing listens on right now.
int freePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        throw failure("cannot create a socket to find a free port");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    close(fd);
    if (!ok)
        throw failure("cannot find a free port on 127.0.0.1");
    return ntohs(address.sin_port);
}

// Where the server's folder goes: as root, /tmp, which the system user
// "postgres" can reach.
fs::path parentFolder()
{
    return runningAsRoot() ? fs::path("/tmp") : fs::temp_directory_path();
}

// As root, gives the folder to the system user "postgres", who runs the server.
void handToPostgres(const fs::path& folder)
{
    if (!runningAsRoot())
        return;
    const passwd* pg = getpwnam(superuser);
    if (!pg)
        throw failure("running as root needs the system user \"postgres\" "
                      "(from the postgresql package)");
    if (chown(folder.c_str(), pg->pw_uid, pg->pw_gid) != 0)
        throw failure("cannot hand " + folder.string() + " to the user \"postgres\"");
}

// Runs argv with stdout and stderr appended to log; returns its exit status.
int runProgram(const std::vector<std::string>& argv, const fs::path& log)
{
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        const int in = open("/dev/null", O_RDONLY);
        if (out >= 0 && in >= 0) {
            dup2(in, STDIN_FILENO);
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            execv(args[0], args.data());
        }
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A superuser connection over the unix socket.
struct Superuser {
    Superuser(const fs::path& socketDir, int port, const std::string& database)
    {
        const std::string portText = std::to_string(port);
        const char* keywords[] = {"host", "port", "user", "dbname", nullptr};
        const char* values[] = {socketDir.c_str(), portText.c_str(), superuser,
                                database.c_str(), nullptr};
        conn.reset(PQconnectdbParams(keywords, values, 0));
        if (PQstatus(conn.get()) != CONNECTION_OK)
            throw failure(std::string("superuser login failed: ") + PQerrorMessage(conn.get()));
    }
    struct Finish {
        void operator()(PGconn* c) const { PQfinish(c); }
    };
    std::unique_ptr<PGconn, Finish> conn;
};

struct ResultClear {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultClear>;

Result run(const fs::path& socketDir, int port, const std::string& database,
           const std::string& sql)
{
    Superuser su(socketDir, port, database);
    Result result(PQexec(su.conn.get(), sql.c_str()));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw failure("'" + sql + "' failed: " + PQerrorMessage(su.conn.get()));
    return result;
}

} // namespace

PgServer::PgServer()
    : binDirectory_(findBinDirectory()), directory_(parentFolder()), port_(freePort())
{
    try {
        handToPostgres(directory_.path());
        createCluster();
        configure();
        start();
        exec(std::string("CREATE ROLE ") + user + " LOGIN PASSWORD '" + password + "'",
             "postgres");
        exec(std::string("CREATE DATABASE ") + database + " OWNER " + user, "postgres");
    } catch (...) {
        try {
            stop();
        } catch (const std::exception&) {
            // Already failing; the first failure is the one to report.
        }
        throw;
    }
}

PgServer::PgServer(StandbyOf standby)
    : binDirectory_(findBinDirectory()), directory_(parentFolder()), port_(freePort())
{
    try {
        handToPostgres(directory_.path());
        copyCluster(standby.primary);
        configure();
        start();
    } catch (...) {
        try {
            stop();
        } catch (const std::exception&) {
            // Already failing; the first failure is the one to report.
        }
        throw;
    }
}

PgServer::~PgServer()
{
    try {
        stop();
    } catch (const std::exception&) {
        // The folder goes anyway; a server left behind has lost its files.
    }
}

void PgServer::createCluster()
{
    runTool("initdb", {"-D", (directory_ / "data").string(), "-U", superuser, "-E", "UTF8",
                       "--no-locale", "--no-sync", "--auth-local=trust",
                       "--auth-host=scram-sha-256"});
}

void PgServer::copyCluster(const PgServer& primary)
{
    runTool("pg_basebackup", {"-D", (directory_ / "data").string(), "-R", "-X", "stream", "-c", "fast",
                              "-h", primary.socketDirectory().string(), "-p", std::to_string(primary.port()),
                              "-U", superuser});
}

void PgServer::promote()
{
    runTool("pg_ctl", {"-D", (directory_ / "data").string(), "-w", "-t", "60", "promote"});
}

void PgServer::useCertificate(const fs::path& certificate, const fs::path& key, const fs::path& authority)
{
    const fs::path data = directory_ / "data";
    fs::copy_file(certificate, data / "server.crt", fs::copy_options::overwrite_existing);
    fs::copy_file(key, data / "server.key", fs::copy_options::overwrite_existing);
    fs::copy_file(authority, data / "clients.crt", fs::copy_options::overwrite_existing);
    // The server refuses a key that others can read.
    fs::permissions(data / "server.key", fs::perms::owner_read | fs::perms::owner_write);
    for (const char* file : {"server.crt", "server.key", "clients.crt"})
        handToPostgres(data / file);
    std::ofstream conf(data / "postgresql.conf", std::ios::app);
    conf << "ssl = on\nssl_cert_file = 'server.crt'\nssl_key_file = 'server.key'\nssl_ca_file = 'clients.crt'\n";
    // The first line that fits decides.
    const std::string hba = readFile(data / "pg_hba.conf");
    std::ofstream(data / "pg_hba.conf", std::ios::trunc)
        << "hostssl all " << certificateUser << " 127.0.0.1/32 cert\n" << hba;
    if (!conf)
        throw failure("cannot write the configuration in " + data.string());
    conf.close();
    stop();
    start();
}

void PgServer::configure()
{
    const fs::path data = directory_ / "data";
    std::ofstream hba(data / "pg_hba.conf", std::ios::trunc);
    hba << "local all " << superuser << " trust\n"
        << "local replication " << superuser << " trust\n"
        << "local all all scram-sha-256\n"
        << "host all all 127.0.0.1/32 scram-sha-256\n";
    std::ofstream conf(data / "postgresql.conf", std::ios::app);
    conf << "\nlisten_addresses = '127.0.0.1'\n"
         << "port = " << port_ << "\n"
         << "unix_socket_directories = '" << directory_.path().string() << "'\n"
         << "password_encryption = 'scram-sha-256'\n"
         << "max_connections = 20\n"
         << "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\n";
    if (!hba || !conf)
        throw failure("cannot write the configuration in " + data.string());
}

void PgServer::start()
{
    if (running_)
        return;
    runTool("pg_ctl", {"-D", (directory_ / "data").string(), "-l",
                       (directory_ / "server.log").string(), "-w", "-t", "60", "start"});
    running_ = true;
}

void PgServer::stop()
{
    if (!running_)
        return;
    runTool("pg_ctl", {"-D", (directory_ / "data").string(), "-m", "fast", "-w", "-t", "60",
                       "stop"});
    running_ = false;
}

void PgServer::exec(const std::string& sql, const std::string& inDatabase)
{
    run(directory_.path(), port_, inDatabase, sql);
}

std::string PgServer::queryValue(const std::string& sql, const std::string& inDatabase)
{
    const Result result = run(directory_.path(), port_, inDatabase, sql);
    if (PQntuples(result.get()) < 1 || PQnfields(result.get()) < 1)
        throw failure("'" + sql + "' returned no value");
    return PQgetvalue(result.get(), 0, 0);
}

void PgServer::runTool(const std::string& tool, const std::vector<std::string>& args)
{
    std::vector<std::string> argv;
    if (runningAsRoot())
        argv = {"/usr/sbin/runuser", "-u", superuser, "--"};
    argv.push_back((binDirectory_ / tool).string());
    argv.insert(argv.end(), args.begin(), args.end());
    if (runProgram(argv, directory_ / "commands.log") != 0)
        throw failure(tool + " failed\n" + failureDetails());
}

std::string PgServer::failureDetails() const
{
    return "--- commands:\n" + readFile(directory_ / "commands.log")
        + "--- server log:\n" + readFile(directory_ / "server.log");
}
