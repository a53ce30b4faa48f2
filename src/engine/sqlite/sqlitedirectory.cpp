#include "engine/sqlite/sqlitedirectory.h"

#include "engine/error.h"
#include "engine/threading/interruptflag.h"
#include "engine/posix/filedescriptor.h"
#include "engine/sql/sqlidentifier.h"
#include "engine/files/commit/commitjournal.h"
#include "engine/files/vtab/tableformats.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

constexpr std::string_view sqliteHeader("SQLite format 3\0", 16);
constexpr off_t smallestDatabase = 512;

bool hasDatabaseExtension(std::string_view name)
{
    const std::string ext = files::lowerExtension(name);
    return ext == ".db" || ext == ".sqlite" || ext == ".sqlite3" || ext == ".db3";
}

enum class Kind { Database, Table, Other };

// Reads the first bytes of file without blocking; errorText is set when it
// cannot be read.
Kind kindOf(const std::filesystem::path& file, bool databaseName, std::string& errorText)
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
    if (!databaseName)
        return Kind::Other;
    return n == 0 ? Kind::Database : Kind::Table;
}

std::string unreadableDirectory(const std::filesystem::path& directory,
                                const std::string& definitionName, int error)
{
    return "cannot open database '" + definitionName + "': cannot read directory '"
        + directory.string() + "': " + std::error_code(error, std::generic_category()).message();
}

struct DirectoryCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirectoryPtr = std::unique_ptr<DIR, DirectoryCloser>;

// One pass over the directory's entries.
struct Scan {
    FolderContents contents;
    std::string failure; // why a database-named file cannot be read
    bool recovery = false; // an interrupted commit left files
};

// What the entry `name` of dir is, following a link: whether it is a
// regular file, and its size when asked for.
bool isRegularFile(DIR* dir, const dirent& entry, off_t* size)
{
    if (entry.d_type != DT_REG && entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
        return false;
    if (entry.d_type == DT_REG && !size)
        return true;
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry.d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (size)
        *size = st.st_size;
    return true;
}

// Files are named from the entries alone, without a stat, unless a name
// could be an SQLite database's.
Scan scanOnce(const std::filesystem::path& directory, const std::string& definitionName)
{
    const DirectoryPtr dir(::opendir(directory.c_str()));
    if (!dir)
        throw Error(unreadableDirectory(directory, definitionName, errno));
    Scan scan;
    for (;;) {
        throwIfInterrupted();
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0)
                throw Error(unreadableDirectory(directory, definitionName, errno));
            break;
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        if (files::isRecoveryFile(name)) {
            scan.recovery = true;
            continue;
        }
        if (files::hasTableFileExtension(name)) {
            if (isRegularFile(dir.get(), *entry, nullptr))
                scan.contents.tableFiles.emplace_back(name);
            continue;
        }
        const bool databaseName = hasDatabaseExtension(name);
        off_t size = 0;
        if (!isRegularFile(dir.get(), *entry, databaseName ? nullptr : &size)
            || (!databaseName && size < smallestDatabase))
            continue;
        const std::filesystem::path file = directory / name;
        std::string unreadable;
        const Kind kind = kindOf(file, databaseName, unreadable);
        if (!unreadable.empty() && databaseName && scan.failure.empty())
            scan.failure = "cannot open '" + file.string() + "': " + unreadable;
        if (kind == Kind::Database)
            scan.contents.databases.push_back({file, file.stem().string()});
        else if (kind == Kind::Table)
            scan.contents.tableFiles.emplace_back(name);
    }
    return scan;
}

// The first eight bytes of name as one number that orders as they do.
std::uint64_t prefixOf(const std::string& name)
{
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < 8; ++i)
        key = key << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0);
    return key;
}

// Sorts names by their bytes. Most comparisons are of their first eight
// bytes, held as one number beside each name's position: several times
// faster than sorting the strings in a folder of many files.
void sortNames(std::vector<std::string>& names)
{
    std::vector<std::pair<std::uint64_t, std::size_t>> order;
    order.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        order.emplace_back(prefixOf(names[i]), i);
    std::sort(order.begin(), order.end(), [&names](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        return names[a.second] < names[b.second];
    });
    // The names are taken in an order that is not the directory's, so
    // those to come are read into the cache ahead.
    constexpr std::size_t ahead = 16;
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (k + ahead < order.size())
            __builtin_prefetch(&names[order[k + ahead].second]);
        sorted.push_back(std::move(names[order[k].second]));
    }
    names = std::move(sorted);
}

} // namespace

FolderContents scanFolder(const std::filesystem::path& directory,
                          const std::string& definitionName)
{
    Scan scan = scanOnce(directory, definitionName);
    if (scan.recovery) {
        files::recoverCommits(directory);
        scan = scanOnce(directory, definitionName);
    }
    if (!scan.failure.empty())
        throw Error(scan.failure);
    FolderContents& contents = scan.contents;
    std::sort(contents.databases.begin(), contents.databases.end(),
              [](const DatabaseFile& a, const DatabaseFile& b) { return a.path < b.path; });
    sortNames(contents.tableFiles);
    return std::move(contents);
}

} // namespace engine
