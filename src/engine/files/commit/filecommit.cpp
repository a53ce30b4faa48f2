/*
 * Writes the replacement files of one table beside the old ones and flushes them, under a shared
 * lock on their folder; nothing is renamed here. The constructor does all the writing through the
 * caller's function, and handOver() later passes every new version on. When a step throws, the
 * members built so far are destroyed, the versions before the folder lock.
 */
#include "engine/files/commit/filecommit.h"

#include "engine/files/commit/commithook.h"

#include "engine/error.h"
#include "engine/posix/filereader.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>

namespace engine::files {

namespace {

FileDescriptor openDirectory(const std::filesystem::path& directory, const std::string& doing)
{
    FileDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        throw Error(doing + "cannot open directory '" + directory.string() + "': "
                    + std::strerror(errno));
    return fd;
}

} // namespace

FolderLock::FolderLock(const std::filesystem::path& directory, const std::string& doing)
    : path_(directory), fd_(openDirectory(directory, doing))
{
    // Without LOCK_NB this waits while another descriptor holds the folder exclusively.
    if (::flock(fd_.get(), LOCK_SH) != 0)
        throw Error(doing + "cannot lock directory '" + directory.string() + "': "
                    + std::strerror(errno));
}

// folder_ reads lock_ and doing_, so it must stay declared after them; the lock must hold at least
// one file.
FileCommit::FileCommit(TableLock lock, const Writer& write, std::string doing)
    : lock_(std::move(lock)), doing_(std::move(doing)),
      folder_(lock_.files().front().path.parent_path(), doing_)
{
    std::vector<posix::FileWriter> writers;
    for (const auto& locked : lock_.files()) {
        versions_.emplace_back(locked.path, doing_);
        writers.emplace_back(versions_.back().takeDescriptor(), posix::quotedFileName(locked.path), doing_);
        writers.back().startWritesEarly();
        writers.back().reserve(static_cast<std::uint64_t>(locked.status.st_size));
    }
    write(writers);
    for (std::size_t i = 0; i < writers.size(); ++i) {
        const auto& locked = lock_.files()[i];
        // Set before sync(), so that the flush follows the last change to the file.
        posix::keepModeAndOwner(writers[i].descriptor(), locked.status,
                                posix::quotedFileName(locked.path), doing_);
        writers[i].sync();
        writers[i].finish();
    }
    commitPoint("written");
}

void FileCommit::handOver()
{
    for (auto& version : versions_)
        version.handOver();
}

} // namespace engine::files
