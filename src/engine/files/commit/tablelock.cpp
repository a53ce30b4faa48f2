/*
 * Opens and locks the files of a table one after another, sharing one time limit. For each file
 * the lock is tried repeatedly, and once it is held the path is checked again, because the file
 * may have been replaced during the wait. An flock belongs to the open file, so it lasts as long
 * as the descriptor kept in files_ stays open.
 */
#include "engine/files/commit/tablelock.h"

#include "engine/error.h"
#include "engine/posix/filereader.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>

namespace engine::files {

namespace {

constexpr auto lockTimeout = std::chrono::seconds(3);
constexpr auto lockPoll = std::chrono::milliseconds(2);

// Opens path without following a link and checks that it is a regular file.
TableLock::LockedFile openToLock(const std::filesystem::path& path, const std::string& doing)
{
    // O_NONBLOCK keeps the open from hanging on a named pipe, which the check for a regular file
    // then refuses. O_NOFOLLOW makes a link fail with ELOOP.
    TableLock::LockedFile file{path, FileDescriptor(::open(
        path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC)), {}};
    const std::string name = posix::quotedFileName(path);
    if (!file.fd.valid() && errno == ELOOP)
        throw Error(doing + name + " is a symbolic link; Tarnwick writes only regular files");
    if (!file.fd.valid() || ::fstat(file.fd.get(), &file.status) != 0)
        throw Error(doing + "cannot open " + name + ": " + std::strerror(errno));
    if (!S_ISREG(file.status.st_mode))
        throw Error(doing + name + " is not a regular file");
    if (file.status.st_nlink > 1)
        throw Error(doing + name + " has other names (hard links), which a new version "
                                   "renamed into place would part it from; nothing was written");
    return file;
}

// Whether path still names the file open as fd.
bool stillNamed(const TableLock::LockedFile& file)
{
    struct stat now {};
    // Device and inode together identify a file. A name that is gone counts as changed, and the
    // next openToLock() reports it.
    return ::lstat(file.path.c_str(), &now) == 0 && now.st_dev == file.status.st_dev
        && now.st_ino == file.status.st_ino;
}

TableLock::LockedFile lockOne(const std::filesystem::path& path, const std::string& doing,
                              std::chrono::steady_clock::time_point deadline)
{
    while (true) {
        // Opened anew each round: after a replacement, the old descriptor would still lock the
        // file that no longer has the name.
        TableLock::LockedFile file = openToLock(path, doing);
        // Tried without blocking, because a blocking flock could not be given a time limit.
        while (::flock(file.fd.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR)
                throw Error(doing + "cannot lock " + posix::quotedFileName(path) + ": "
                            + std::strerror(errno));
            if (std::chrono::steady_clock::now() >= deadline)
                throw Error(doing + "another connection is writing the table and did not finish "
                                    "within 3 seconds; nothing was written");
            std::this_thread::sleep_for(lockPoll);
        }
        // A writer that held the lock may have replaced the file meanwhile:
        // the lock must be on the one the name holds now.
        if (stillNamed(file))
            return file;
    }
}

} // namespace

TableLock::TableLock(const std::vector<std::filesystem::path>& files, const std::string& doing)
{
    // Set once for all files, so a table of three files waits 3 seconds in total for other
    // writers, not 9.
    const auto deadline = std::chrono::steady_clock::now() + lockTimeout;
    for (const auto& path : files)
        files_.push_back(lockOne(path, doing, deadline));
}

} // namespace engine::files
