#include "engine/results/spillfile.h"

#include "engine/error.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::string nameOf(const std::string& directory)
{
    return "the temporary file for a result in '" + directory + "'";
}

// O_TMPFILE where the file system has it, otherwise a unique name unlinked
// before anything is written.
engine::files::FileDescriptor openAnonymous(const std::string& directory)
{
#ifdef O_TMPFILE
    engine::files::FileDescriptor fd(::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (fd.valid())
        return fd;
#endif
    std::string pattern = directory + "/tarnwick-result-XXXXXX";
    engine::files::FileDescriptor named(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!named.valid())
        throw engine::Error("cannot create " + nameOf(directory) + ": " + std::strerror(errno));
    ::unlink(pattern.c_str());
    return named;
}

} // namespace

std::string SpillFile::systemTempDirectory()
{
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

SpillFile::SpillFile(std::string directory)
    : directory_(directory.empty() ? systemTempDirectory() : std::move(directory)),
      writer_(openAnonymous(directory_), nameOf(directory_)),
      reader_(engine::posix::FileReader::borrowing(writer_.descriptor(), nameOf(directory_)))
{
}

SpillFile::Extent SpillFile::append(const char* data, std::size_t size)
{
    return append({std::string_view(data, size)});
}

SpillFile::Extent SpillFile::append(std::initializer_list<std::string_view> parts)
{
    Extent extent{end_, 0};
    for (std::string_view part : parts) {
        writer_.writeAt(end_, part);
        end_ += part.size();
        extent.size += part.size();
    }
    return extent;
}

std::vector<char> SpillFile::read(Extent extent) const
{
    std::vector<char> data(extent.size);
    if (!reader_.readFully(extent.offset, data.data(), extent.size))
        throw engine::Error("cannot read " + nameOf(directory_) + ": " + std::strerror(EIO));
    return data;
}
