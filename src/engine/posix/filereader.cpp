#include "engine/posix/filereader.h"

#include "engine/error.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>

namespace engine::posix {

std::string quotedFileName(const std::filesystem::path& path)
{
    return "'" + path.filename().string() + "'";
}

FileReader FileReader::open(const std::filesystem::path& path, Kind kind)
{
    const std::string name = quotedFileName(path);
    files::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid())
        throw Error("cannot open " + name + ": " + std::strerror(errno));
    if (kind == Kind::RegularOnly) {
        struct stat st {};
        if (::fstat(fd.get(), &st) != 0)
            throw Error("cannot open " + name + ": " + std::strerror(errno));
        if (!S_ISREG(st.st_mode))
            throw Error("cannot open " + name + ": not a regular file");
    }
    return FileReader(std::move(fd), name);
}

FileReader::FileReader(files::FileDescriptor fd, std::string name)
    : owned_(std::move(fd)), fd_(owned_.get()), name_(std::move(name))
{
}

FileReader FileReader::borrowing(int fd, std::string name)
{
    FileReader reader(files::FileDescriptor(), std::move(name));
    reader.fd_ = fd;
    return reader;
}

void FileReader::fail(const char* verb) const
{
    throw Error(std::string("cannot ") + verb + " " + name_ + ": " + std::strerror(errno));
}

std::uint64_t FileReader::size() const
{
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        fail("examine");
    return static_cast<std::uint64_t>(st.st_size);
}

std::size_t FileReader::readAt(std::uint64_t offset, void* into, std::size_t n) const
{
    auto* at = static_cast<char*>(into);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd_, at + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fail("read");
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

} // namespace engine::posix
