#include "engine/files/mapping/mappedfile.h"
#include "engine/files/text/tablefileerror.h"

#include "engine/posix/filedescriptor.h"
#include "engine/files/mapping/unmapper.h"

#include "engine/error.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

namespace engine::files {

namespace {

FileStamp stampFrom(const struct stat& st)
{
    return {st.st_size, static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
            st.st_ino};
}

std::string cannotRead(const std::filesystem::path& path)
{
    return cannotReadTable(path.filename().string());
}

} // namespace

FileStamp stampOf(const std::filesystem::path& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw Error(cannotRead(path) + std::strerror(errno));
    return stampFrom(st);
}

MappedFile::MappedFile(const std::filesystem::path& path)
{
    // The descriptor is closed once mapped: a folder of many files keeps none open.
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid())
        throw Error(cannotRead(path) + std::strerror(errno));
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        throw Error(cannotRead(path) + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        throw Error(cannotRead(path) + "it is not a regular file");
    stamp_ = stampFrom(st);
    size_ = static_cast<std::size_t>(st.st_size);
    if (size_ == 0)
        return;
    void* map = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd.get(), 0);
    if (map == MAP_FAILED)
        throw Error(cannotRead(path) + std::strerror(errno));
    ::madvise(map, size_, MADV_SEQUENTIAL);
    try {
        guard_ = MappingGuard(map, size_);
    } catch (...) {
        ::munmap(map, size_);
        throw;
    }
    data_ = static_cast<const char*>(map);
}

MappedFile::~MappedFile()
{
    if (data_)
        unmapLater(const_cast<char*>(data_), size_, std::move(guard_));
}

} // namespace engine::files
