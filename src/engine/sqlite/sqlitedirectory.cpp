#include "engine/sqlite/sqlitedirectory.h"

#include "engine/error.h"
#include "engine/threading/interruptflag.h"
#include "engine/posix/filedescriptor.h"
#include "engine/sql/sqlidentifier.h"
#include "engine/files/vtab/tableformats.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace engine {

namespace {

constexpr std::string_view sqliteHeader("SQLite format 3\0", 16);
constexpr std::uintmax_t smallestDatabase = 512;

bool hasDatabaseExtension(const std::filesystem::path& file)
{
    const std::string ext = lowerAscii(file.extension().string());
    return ext == ".db" || ext == ".sqlite" || ext == ".sqlite3" || ext == ".db3";
}

enum class Kind { Database, Table, Other };

// Reads the first bytes of file without blocking; errorText is set when it
// cannot be read.
Kind kindOf(const std::filesystem::path& file, std::string& errorText)
{
    const files::FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.valid()) {
        errorText = std::strerror(errno);
        return Kind::Other;
    }
    std::array<char, sqliteHeader.size()> head{};
    ssize_t n;
    do
        n = ::read(fd.get(), head.data(), head.size());
    while (n < 0 && errno == EINTR);
    if (n < 0) {
        errorText = std::strerror(errno);
        return Kind::Other;
    }
    if (std::string_view(head.data(), static_cast<std::size_t>(n)) == sqliteHeader)
        return Kind::Database;
    if (!hasDatabaseExtension(file))
        return Kind::Other;
    return n == 0 ? Kind::Database : Kind::Table;
}

std::string unreadableDirectory(const std::filesystem::path& directory,
                                const std::string& definitionName, const std::error_code& ec)
{
    return "cannot open database '" + definitionName + "': cannot read directory '"
        + directory.string() + "': " + ec.message();
}

} // namespace

FolderContents scanFolder(const std::filesystem::path& directory,
                          const std::string& definitionName)
{
    std::error_code ec;
    std::filesystem::directory_iterator it(directory, ec);
    if (ec)
        throw Error(unreadableDirectory(directory, definitionName, ec));

    FolderContents contents;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        throwIfInterrupted();
        std::error_code statusError;
        if (!it->is_regular_file(statusError))
            continue;
        const std::filesystem::path& file = it->path();
        if (files::hasTableFileExtension(file)) {
            contents.tableFiles.push_back(file);
            continue;
        }
        const std::uintmax_t size = it->file_size(statusError);
        if (!hasDatabaseExtension(file) && (statusError || size < smallestDatabase))
            continue;
        std::string unreadable;
        const Kind kind = kindOf(file, unreadable);
        if (!unreadable.empty() && hasDatabaseExtension(file))
            throw Error("cannot open '" + file.string() + "': " + unreadable);
        if (kind == Kind::Database)
            contents.databases.push_back({file, file.stem().string()});
        else if (kind == Kind::Table)
            contents.tableFiles.push_back(file);
    }
    if (ec)
        throw Error(unreadableDirectory(directory, definitionName, ec));
    std::sort(contents.databases.begin(), contents.databases.end(),
              [](const DatabaseFile& a, const DatabaseFile& b) { return a.path < b.path; });
    // All in one folder, so their texts sort as their names; a path's own
    // comparison goes part by part, several times slower.
    std::sort(contents.tableFiles.begin(), contents.tableFiles.end(),
              [](const std::filesystem::path& a, const std::filesystem::path& b) { return a.native() < b.native(); });
    return contents;
}

} // namespace engine
