#include "engine/files/paradox/readonlyfile.h"

#include "engine/error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine::files::paradox {

ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& path)
    : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
{
    if (!fd_.valid())
        throw Error("cannot open '" + path.filename().string() + "': " + std::strerror(errno));
    struct stat st {};
    const char* problem = nullptr;
    if (::fstat(fd_.get(), &st) != 0)
        problem = std::strerror(errno);
    else if (!S_ISREG(st.st_mode))
        problem = "not a regular file";
    if (problem != nullptr)
        throw Error("cannot open '" + path.filename().string() + "': " + problem);
    size_ = static_cast<std::uint64_t>(st.st_size);
}

bool ReadOnlyFile::readAt(std::uint64_t offset, std::size_t n, void* buffer) const
{
    auto* at = static_cast<char*>(buffer);
    while (n > 0) {
        const ssize_t got = ::pread(fd_.get(), at, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        at += got;
        offset += static_cast<std::uint64_t>(got);
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace engine::files::paradox
