#include "engine/files/filewriter.h"

#include "engine/error.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>

namespace engine::files {

namespace {
constexpr std::size_t bufferSize = 1 << 20;
}

FileWriter::FileWriter(const std::filesystem::path& path, std::string doing)
    : path_(path), doing_(std::move(doing)),
      fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644))
{
    if (!fd_.valid())
        fail(errno);
    buffer_.reserve(bufferSize);
}

void FileWriter::fail(int error) const
{
    throw Error(doing_ + "cannot write '" + path_.string() + "': " + std::strerror(error));
}

void FileWriter::writeAll(std::string_view rest)
{
    while (!rest.empty()) {
        const ssize_t n = ::write(fd_.get(), rest.data(), rest.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(errno);
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
}

void FileWriter::flushBuffer()
{
    writeAll(buffer_);
    buffer_.clear();
}

void FileWriter::write(std::string_view bytes)
{
    if (bytes.empty())
        return;
    last_ = bytes.back();
    if (buffer_.size() + bytes.size() <= bufferSize) {
        buffer_.append(bytes);
        return;
    }
    flushBuffer();
    if (bytes.size() < bufferSize) {
        buffer_.append(bytes);
        return;
    }
    writeAll(bytes); // a long run of copied bytes goes out without a copy
}

void FileWriter::copy(int fd, std::size_t offset, std::string_view bytes)
{
    if (fd < 0 || bytes.size() < bufferSize) {
        write(bytes);
        return;
    }
    flushBuffer();
    auto from = static_cast<off_t>(offset);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::copy_file_range(fd, &from, fd_.get(), nullptr, bytes.size() - done, 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // not on this file system: write the rest from memory
        done += static_cast<std::size_t>(n);
    }
    writeAll(bytes.substr(done));
    last_ = bytes.back();
}

void FileWriter::finish()
{
    flushBuffer();
    if (fd_.reset() != 0)
        fail(errno);
}

} // namespace engine::files
