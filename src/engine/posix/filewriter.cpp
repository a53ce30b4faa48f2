#include "engine/posix/filewriter.h"

#include "engine/posix/filereader.h"

#include "engine/error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine::posix {

namespace {

constexpr std::size_t bufferSize = 1 << 20;
// What one kernel copy takes on, and how much is written before its disk
// writes are started.
constexpr std::uint64_t stepSize = 4 << 20;

// Whether copy_file_range failed only because it cannot copy between these
// files (file systems apart, a kernel or file system without it, a kind of
// file it does not take, a sandbox that forbids it): they are read and
// written then.
bool notCopyableHere(int error)
{
    return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP
        || error == EBADF || error == EPERM;
}

} // namespace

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

// Counts bytes written at the end and starts the disk writes of each step
// of them as it is complete; sync() reports what fails there.
void FileWriter::advance(std::uint64_t bytes)
{
    position_ += bytes;
    if (!early_ || position_ - started_ < stepSize)
        return;
    ::sync_file_range(fd_.get(), static_cast<off_t>(started_), static_cast<off_t>(position_ - started_),
                      SYNC_FILE_RANGE_WRITE);
    started_ = position_;
}

void FileWriter::flushBuffer()
{
    put(position_, buffer_);
    advance(buffer_.size());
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
    advance(bytes.size());
}

void FileWriter::copy(int fd, std::uint64_t offset, std::string_view bytes)
{
    if (fd < 0 || bytes.size() < bufferSize) {
        append(bytes);
        return;
    }
    std::uint64_t done = 0;
    while (done < bytes.size()) {
        const std::uint64_t step = std::min<std::uint64_t>(stepSize, bytes.size() - done);
        const std::uint64_t copied = copyInKernel(fd, offset + done, step);
        if (copied == 0) { // not between these files, or fd is shorter: from memory
            append(bytes.substr(done));
            return;
        }
        done += copied;
    }
    last_ = bytes.back();
}

std::uint64_t FileWriter::copyFrom(int fd, std::uint64_t offset, std::uint64_t length)
{
    std::uint64_t done = 0;
    if (length >= bufferSize) {
        while (done < length) {
            const std::uint64_t step = std::min(stepSize, length - done);
            const std::uint64_t copied = copyInKernel(fd, offset + done, step);
            if (copied == 0)
                break;
            done += copied;
        }
        if (done > 0 && ::pread(fd, &last_, 1, static_cast<off_t>(offset + done - 1)) != 1)
            last_ = 0; // fd was shortened meanwhile; the rest reads none
    }
    return done + readAppend(fd, offset + done, length - done);
}

// Copies up to length bytes of fd at offset to the end with
// copy_file_range. Returns how many: 0 where fd ends, or where the kernel
// cannot copy between the two files, which it is then not asked again.
std::uint64_t FileWriter::copyInKernel(int fd, std::uint64_t offset, std::uint64_t length)
{
    if (!kernelCopies_)
        return 0;
    flushBuffer();
    auto from = static_cast<off_t>(offset);
    auto to = static_cast<off_t>(position_);
    std::uint64_t done = 0;
    while (done < length) {
        const ssize_t n = ::copy_file_range(fd, &from, fd_.get(), &to, length - done, 0);
        if (n > 0) {
            done += static_cast<std::uint64_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && !notCopyableHere(errno))
            failCopy(errno);
        if (n < 0 && done == 0)
            kernelCopies_ = false;
        break;
    }
    advance(done);
    return done;
}

// Reads up to length bytes of fd at offset into the buffer, writing it out
// as it fills. Returns how many: fewer only where fd ends.
std::uint64_t FileWriter::readAppend(int fd, std::uint64_t offset, std::uint64_t length)
{
    if (buffer_.capacity() < bufferSize)
        buffer_.reserve(bufferSize);
    std::uint64_t done = 0;
    while (done < length) {
        if (buffer_.size() == bufferSize)
            flushBuffer();
        const std::size_t had = buffer_.size();
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(bufferSize - had, length - done));
        buffer_.resize(had + want);
        const ssize_t n = ::pread(fd, buffer_.data() + had, want, static_cast<off_t>(offset + done));
        const int error = errno;
        buffer_.resize(had + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (n < 0 && error == EINTR)
            continue;
        if (n < 0)
            failCopy(error);
        if (n == 0)
            break;
        done += static_cast<std::uint64_t>(n);
        last_ = buffer_.back();
    }
    return done;
}

void FileWriter::failCopy(int error) const
{
    throw Error(doing_ + "cannot copy into " + name_ + ": " + std::strerror(error));
}

void FileWriter::reserve(std::uint64_t size)
{
    // Only a hint: a file system without it, or short of space (which may
    // have reserved a part), writes as it would have.
    ::fallocate(fd_.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
    reserved_ = std::max(reserved_, size);
}

void FileWriter::sync()
{
    flushBuffer();
    if (reserved_ > 0) {
        // Cutting the file at its own end gives back the space reserved past it.
        struct stat st {};
        if (::fstat(fd_.get(), &st) != 0)
            fail(errno);
        if (static_cast<std::uint64_t>(st.st_size) < reserved_ && ::ftruncate(fd_.get(), st.st_size) != 0)
            fail(errno);
    }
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
