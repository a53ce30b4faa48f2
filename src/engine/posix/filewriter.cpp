#include "engine/posix/filewriter.h"

#include "engine/posix/filereader.h"

#include "engine/error.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace engine::posix {

namespace {
constexpr std::size_t bufferSize = 1 << 20;
}

FileWriter FileWriter::create(const std::filesystem::path& path, std::string doing)
{
    files::FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd.valid())
        throw Error(doing + "cannot create " + quotedFileName(path) + ": " + std::strerror(errno));
    return FileWriter(std::move(fd), quotedFileName(path), std::move(doing));
}

FileWriter::FileWriter(files::FileDescriptor fd, std::string name, std::string doing)
    : fd_(std::move(fd)), name_(std::move(name)), doing_(std::move(doing))
{
}

void FileWriter::fail(int error) const
{
    throw Error(doing_ + "cannot write " + name_ + ": " + std::strerror(error));
}

void FileWriter::put(std::uint64_t offset, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd_.get(), bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail(n == 0 ? ENOSPC : errno);
        done += static_cast<std::size_t>(n);
    }
}

void FileWriter::writeAt(std::uint64_t offset, std::string_view bytes)
{
    flushBuffer();
    put(offset, bytes);
}

void FileWriter::flushBuffer()
{
    put(position_, buffer_);
    position_ += buffer_.size();
    buffer_.clear();
}

void FileWriter::append(std::string_view bytes)
{
    if (bytes.empty())
        return;
    last_ = bytes.back();
    if (buffer_.size() + bytes.size() > bufferSize)
        flushBuffer();
    if (bytes.size() < bufferSize) {
        if (buffer_.capacity() < bufferSize)
            buffer_.reserve(bufferSize);
        buffer_.append(bytes);
        return;
    }
    flushBuffer();
    put(position_, bytes); // a long run goes out without a copy
    position_ += bytes.size();
}

void FileWriter::copy(int fd, std::uint64_t offset, std::string_view bytes)
{
    if (fd < 0 || bytes.size() < bufferSize) {
        append(bytes);
        return;
    }
    flushBuffer();
    auto from = static_cast<off_t>(offset);
    auto to = static_cast<off_t>(position_);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::copy_file_range(fd, &from, fd_.get(), &to, bytes.size() - done, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // not on this file system: write the rest from memory
        done += static_cast<std::size_t>(n);
    }
    position_ += done;
    append(bytes.substr(done));
    last_ = bytes.back();
}

void FileWriter::sync()
{
    flushBuffer();
    if (::fsync(fd_.get()) != 0)
        fail(errno);
}

void FileWriter::finish()
{
    flushBuffer();
    if (fd_.reset() != 0)
        fail(errno);
}

} // namespace engine::posix
