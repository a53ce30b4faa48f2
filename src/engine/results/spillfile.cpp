#include "engine/results/spillfile.h"

#include "engine/error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& directory)
{
    const std::string reason = std::strerror(errno);
    throw engine::Error("cannot " + what + " the temporary file for a result in '" + directory + "': "
                        + reason);
}

// O_TMPFILE where the file system has it, otherwise a unique name unlinked
// before anything is written.
int openAnonymous(const std::string& directory)
{
#ifdef O_TMPFILE
    int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
#endif
    std::string pattern = directory + "/tarnwick-result-XXXXXX";
    int fd2 = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd2 < 0)
        return -1;
    ::unlink(pattern.c_str());
    return fd2;
}

} // namespace

std::string SpillFile::systemTempDirectory()
{
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

SpillFile::SpillFile(std::string directory)
    : directory_(directory.empty() ? systemTempDirectory() : std::move(directory))
{
    fd_ = openAnonymous(directory_);
    if (fd_ < 0)
        fail("create", directory_);
}

SpillFile::~SpillFile()
{
    ::close(fd_);
}

SpillFile::Extent SpillFile::append(const char* data, std::size_t size)
{
    return append({std::string_view(data, size)});
}

SpillFile::Extent SpillFile::append(std::initializer_list<std::string_view> parts)
{
    Extent extent{end_, 0};
    for (std::string_view part : parts) {
        writeAt(end_, part);
        end_ += part.size();
        extent.size += part.size();
    }
    return extent;
}

void SpillFile::writeAt(std::uint64_t offset, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done,
                             static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            fail("write", directory_);
        }
        done += static_cast<std::size_t>(n);
    }
}

std::vector<char> SpillFile::read(Extent extent) const
{
    std::vector<char> data(extent.size);
    std::size_t done = 0;
    while (done < extent.size) {
        ssize_t n = ::pread(fd_, data.data() + done, extent.size - done,
                            static_cast<off_t>(extent.offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            fail("read", directory_);
        }
        done += static_cast<std::size_t>(n);
    }
    return data;
}
