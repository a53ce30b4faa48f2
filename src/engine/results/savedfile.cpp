#include "engine/results/savedfile.h"

#include "engine/error.h"
#include "engine/posix/filereader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

std::string randomTag()
{
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string tag(6, ' ');
    for (char& c : tag)
        c = letters[random() % (sizeof letters - 1)];
    return tag;
}

std::filesystem::path folderOf(const std::filesystem::path& path)
{
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

} // namespace

SavedFile::SavedFile(std::filesystem::path path)
    : path_(std::move(path)), doing_("cannot save the result to " + posix::quotedFileName(path_) + ": ")
{
    struct stat st {};
    if (::lstat(path_.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            fail("it is a symbolic link; choose the file it leads to");
        if (!S_ISREG(st.st_mode))
            fail("it is not a regular file");
        oldMode_ = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        fail(std::strerror(errno));
    }
    create();
}

SavedFile::~SavedFile()
{
    if (!committed_ && !hidden_.empty())
        ::unlink(hidden_.c_str());
}

void SavedFile::fail(const std::string& why) const
{
    throw Error(doing_ + why);
}

// O_EXCL under a fresh random name rather than mkstemp, whose file is 0600
// whatever the umask says.
void SavedFile::create()
{
    const std::string name = path_.filename().string();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path hidden = folderOf(path_) / ("." + name + "." + randomTag() + ".tarnwick-new");
        files::FileDescriptor fd(::open(hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!fd.valid() && errno == EEXIST)
            continue;
        if (!fd.valid())
            fail("cannot create a file in " + posix::quotedFileName(folderOf(path_)) + ": " + std::strerror(errno));
        if (oldMode_ && ::fchmod(fd.get(), *oldMode_) != 0) {
            const int error = errno;
            ::unlink(hidden.c_str());
            fail(std::strerror(error));
        }
        hidden_ = hidden;
        out_.emplace(std::move(fd), "it", doing_);
        return;
    }
    fail("no free hidden name beside it");
}

void SavedFile::commit()
{
    out_->sync();
    out_->finish();
    if (::rename(hidden_.c_str(), path_.c_str()) != 0)
        fail(std::strerror(errno));
    committed_ = true;
    const files::FileDescriptor folder(::open(folderOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.valid() || ::fsync(folder.get()) != 0)
        fail("the folder cannot be flushed: " + std::string(std::strerror(errno)));
}

} // namespace engine
