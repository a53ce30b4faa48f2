#include "engine/files/filecommit.h"

#include "engine/files/commithook.h"

#include "engine/error.h"
#include "engine/posix/filereader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace engine::files {

namespace {

constexpr std::string_view newSuffix = ".tarnwick-new";

FileDescriptor openDirectory(const std::filesystem::path& directory, const std::string& doing)
{
    FileDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        throw Error(doing + "cannot open directory '" + directory.string() + "': "
                    + std::strerror(errno));
    return fd;
}

// A new empty file beside file, under a hidden name no other commit has:
// ".<name>.XXXXXX.tarnwick-new".
FileDescriptor createNewVersion(const std::filesystem::path& file, std::filesystem::path& made,
                                const std::string& doing)
{
    std::string pattern = (file.parent_path()
                           / ("." + file.filename().string() + ".XXXXXX" + std::string(newSuffix)))
                              .string();
    FileDescriptor fd(::mkostemps(pattern.data(), static_cast<int>(newSuffix.size()), O_CLOEXEC));
    if (!fd.valid())
        throw Error(doing + "cannot create a new version of " + posix::quotedFileName(file)
                    + " beside it: " + std::strerror(errno));
    made = pattern;
    return fd;
}

// Gives the new version the old file's mode, and its owner and group where
// the process may set them (an ordinary user keeps a group it belongs to).
void keepModeAndOwner(int fd, const struct stat& old, const std::string& name,
                      const std::string& doing)
{
    if (::fchmod(fd, old.st_mode & 07777) != 0)
        throw Error(doing + "cannot give the new version of " + name + " its mode: "
                    + std::strerror(errno));
    if (::fchown(fd, old.st_uid, old.st_gid) == 0)
        return;
    if (errno != EPERM)
        throw Error(doing + "cannot give the new version of " + name + " its owner: "
                    + std::strerror(errno));
    if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0 && errno != EPERM)
        throw Error(doing + "cannot give the new version of " + name + " its group: "
                    + std::strerror(errno));
    // fchown may clear set-id bits: the mode once more.
    ::fchmod(fd, old.st_mode & 07777);
}

} // namespace

FileCommit::FileCommit(TableLock lock, const Writer& write, std::string doing)
    : lock_(std::move(lock)), doing_(std::move(doing))
{
    directoryPath_ = lock_.files().front().path.parent_path();
    directory_ = openDirectory(directoryPath_, doing_);
    if (::flock(directory_.get(), LOCK_SH) != 0)
        throw Error(doing_ + "cannot lock directory '" + directoryPath_.string() + "': "
                    + std::strerror(errno));
    try {
        std::vector<posix::FileWriter> writers;
        for (const auto& locked : lock_.files()) {
            Replacement r;
            r.file = locked.path;
            FileDescriptor fd = createNewVersion(locked.path, r.newVersion, doing_);
            struct stat st {};
            ::fstat(fd.get(), &st);
            r.device = st.st_dev;
            r.inode = st.st_ino;
            replacements_.push_back(r);
            writers.emplace_back(std::move(fd), posix::quotedFileName(locked.path), doing_);
        }
        write(writers);
        for (std::size_t i = 0; i < writers.size(); ++i) {
            const auto& locked = lock_.files()[i];
            keepModeAndOwner(writers[i].descriptor(), locked.status,
                             posix::quotedFileName(locked.path), doing_);
            writers[i].sync();
            writers[i].finish();
        }
    } catch (...) {
        removeNewVersions();
        throw;
    }
    commitPoint("written");
}

FileCommit::~FileCommit()
{
    if (!installed_)
        removeNewVersions();
}

void FileCommit::removeNewVersions() noexcept
{
    for (const auto& r : replacements_)
        ::unlink(r.newVersion.c_str());
}

} // namespace engine::files
