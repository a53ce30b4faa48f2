#include "engine/files/dbase/posixfile.h"

#include "engine/error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine::files::dbase {

namespace {

constexpr std::size_t writeBufferSize = 1 << 20;

[[noreturn]] void failFor(const std::filesystem::path& path, const char* what, int error)
{
    throw Error(std::string("cannot ") + what + " '" + path.filename().string() + "': " +
                std::strerror(error));
}

} // namespace

PosixFile::PosixFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}

PosixFile PosixFile::openForReading(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        failFor(path, "open", errno);
    return PosixFile(fd, path);
}

PosixFile PosixFile::create(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        failFor(path, "create", errno);
    return PosixFile(fd, path);
}

void PosixFile::fail(const char* what) const
{
    failFor(path_, what, errno);
}

std::uint64_t PosixFile::size() const
{
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0)
        fail("examine");
    return static_cast<std::uint64_t>(st.st_size);
}

std::size_t PosixFile::readAt(std::uint64_t offset, char* into, std::size_t n) const
{
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd_.get(), into + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            fail("read");
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void PosixFile::writeAt(std::uint64_t offset, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::pwrite(fd_.get(), bytes.data() + done, bytes.size() - done,
                                     static_cast<off_t>(offset + done));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            fail("write");
        }
        done += static_cast<std::size_t>(put);
    }
}

void PosixFile::close()
{
    if (fd_.reset() != 0)
        fail("write");
}

FileWriter::FileWriter(const std::filesystem::path& path) : file_(PosixFile::create(path))
{
    buffer_.reserve(writeBufferSize);
}

void FileWriter::append(std::string_view bytes)
{
    if (buffer_.size() + bytes.size() > writeBufferSize)
        flushBuffer();
    if (bytes.size() >= writeBufferSize) {
        file_.writeAt(position_, bytes);
        position_ += bytes.size();
        return;
    }
    buffer_.append(bytes);
}

void FileWriter::overwriteAt(std::uint64_t offset, std::string_view bytes)
{
    flushBuffer();
    file_.writeAt(offset, bytes);
}

void FileWriter::flushBuffer()
{
    file_.writeAt(position_, buffer_);
    position_ += buffer_.size();
    buffer_.clear();
}

void FileWriter::finish()
{
    flushBuffer();
    file_.close();
}

} // namespace engine::files::dbase
