#include "engine/posix/newversion.h"

#include "engine/posix/filereader.h"

#include "engine/error.h"

#include <cerrno>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace engine::posix {

namespace {

constexpr std::string_view hiddenPrefix = ".tarnwick-";
constexpr std::size_t randomLength = 8;

std::string randomPart()
{
    static constexpr char letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[randomLength];
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        std::random_device device;
        for (auto& b : bytes)
            b = static_cast<unsigned char>(device());
    }
    std::string part;
    for (unsigned char b : bytes)
        part += letters[b % (sizeof letters - 1)];
    return part;
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

} // namespace

std::filesystem::path hiddenName(const std::filesystem::path& directory, std::string_view suffix)
{
    return directory / (std::string(hiddenPrefix) + randomPart() + std::string(suffix));
}

files::FileDescriptor createHidden(const std::filesystem::path& directory,
                                   std::string_view suffix, std::filesystem::path& made,
                                   const std::string& doing, const std::string& what)
{
    for (int attempt = 0;; ++attempt) {
        const auto path = hiddenName(directory, suffix);
        // The mode a new file gets: the kernel takes the umask off 0666.
        files::FileDescriptor fd(
            ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (fd.valid()) {
            made = path;
            return fd;
        }
        if (errno != EEXIST || attempt == 100)
            throw Error(doing + "cannot create " + what + ": " + std::strerror(errno));
    }
}

void flushDirectory(int fd, const std::filesystem::path& directory, const std::string& doing)
{
    if (::fsync(fd) != 0)
        throw Error(doing + "cannot flush directory '" + directory.string() + "' to disk: "
                    + std::strerror(errno));
}

void flushDirectory(const std::filesystem::path& directory, const std::string& doing)
{
    const files::FileDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        throw Error(doing + "cannot open directory '" + directory.string() + "': "
                    + std::strerror(errno));
    flushDirectory(fd.get(), directory, doing);
}

NewVersion::NewVersion(const std::filesystem::path& file, std::string doing)
    : file_(file), doing_(std::move(doing))
{
    fd_ = createHidden(file.parent_path(), newVersionSuffix, hidden_, doing_,
                       "a new version of " + quotedFileName(file) + " beside it");
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0) {
        const int error = errno;
        ::unlink(hidden_.c_str());
        throw Error(doing_ + "cannot create a new version of " + quotedFileName(file) + ": "
                    + std::strerror(error));
    }
    device_ = st.st_dev;
    inode_ = st.st_ino;
}

NewVersion::NewVersion(NewVersion&& other) noexcept
    : file_(std::move(other.file_)), hidden_(std::move(other.hidden_)),
      doing_(std::move(other.doing_)), fd_(std::move(other.fd_)),
      device_(other.device_), inode_(other.inode_), placed_(other.placed_)
{
    other.placed_ = true;
}

NewVersion::~NewVersion()
{
    if (!placed_)
        ::unlink(hidden_.c_str());
}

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

bool NewVersion::stillNames(const std::filesystem::path& path, dev_t device, ino_t inode)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == device
        && st.st_ino == inode;
}

void NewVersion::renameOver()
{
    if (!stillNames(hidden_, device_, inode_))
        throw Error(doing_ + "the new version of " + quotedFileName(file_)
                    + " was removed or replaced by another program before it was put in place");
    if (::rename(hidden_.c_str(), file_.c_str()) != 0)
        throw Error(doing_ + "cannot put the new version of " + quotedFileName(file_)
                    + " in place: " + std::strerror(errno));
    placed_ = true;
}

bool NewVersion::linkAsNew()
{
    if (::link(hidden_.c_str(), file_.c_str()) != 0) {
        if (errno == EEXIST)
            return false;
        throw Error(doing_ + "cannot put " + quotedFileName(file_) + " in place: "
                    + std::strerror(errno));
    }
    ::unlink(hidden_.c_str());
    placed_ = true;
    return true;
}

bool NewVersion::isHiddenName(std::string_view name)
{
    // Also the names of earlier versions, ".<file>.XXXXXX.tarnwick-new".
    return name.size() > newVersionSuffix.size() && name.front() == '.' && endsWith(name, newVersionSuffix)
        && name.find('/') == std::string_view::npos;
}

} // namespace engine::posix
