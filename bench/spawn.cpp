#include "spawn.h"

#include "measure.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace {

std::string commandLine(const std::vector<std::string>& argv)
{
    std::string line;
    for (const std::string& arg : argv)
        line += (line.empty() ? "" : " ") + arg;
    return line;
}

// Owns a posix_spawn_file_actions_t.
struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

} // namespace

double runProgram(const std::vector<std::string>& argv, std::string* output)
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    FileActions files;
    if (output) {
        if (pipe2(pipeFds, O_CLOEXEC) != 0)
            throw std::runtime_error("cannot make a pipe: " + std::string(std::strerror(errno)));
        posix_spawn_file_actions_adddup2(&files.actions, pipeFds[1], STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&files.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }

    const std::int64_t start = monotonicNs();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &files.actions, nullptr, args.data(), environ);
    if (output)
        close(pipeFds[1]);
    if (spawned != 0) {
        if (output)
            close(pipeFds[0]);
        throw std::runtime_error("cannot start " + commandLine(argv) + ": " + std::strerror(spawned));
    }
    if (output) {
        char buffer[4096];
        ssize_t n;
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                output->append(buffer, std::size_t(n));
        close(pipeFds[0]);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const double ms = msSince(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(commandLine(argv) + " failed (status " + std::to_string(status) + ")");
    return ms;
}

std::string ownDirectory()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}
