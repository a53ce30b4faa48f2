#include "sqlitedirectory.h"

#include "engine/error.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace engine {

namespace {

constexpr std::string_view sqliteHeader("SQLite format 3\0", 16);

bool hasDatabaseExtension(const std::filesystem::path& file)
{
    std::string ext = file.extension().string();
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return ext == ".db" || ext == ".sqlite" || ext == ".sqlite3" || ext == ".db3";
}

enum class Kind { Database, Other, NotADatabase };

// Reads the first bytes of file; errorText is set when it cannot be read.
Kind kindOf(const std::filesystem::path& file, std::string& errorText)
{
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) {
        errorText = std::strerror(errno);
        return Kind::Other;
    }
    std::array<char, sqliteHeader.size()> head{};
    const std::size_t n = std::fread(head.data(), 1, head.size(), f);
    std::fclose(f);
    if (std::string_view(head.data(), n) == sqliteHeader)
        return Kind::Database;
    if (!hasDatabaseExtension(file))
        return Kind::Other;
    return n == 0 ? Kind::Database : Kind::NotADatabase;
}

} // namespace

std::vector<DatabaseFile> findDatabaseFiles(const std::filesystem::path& directory,
                                            const std::string& definitionName)
{
    std::error_code ec;
    std::filesystem::directory_iterator it(directory, ec);
    if (ec)
        throw Error("cannot open database '" + definitionName + "': cannot read directory '"
                    + directory.string() + "': " + ec.message());

    std::vector<DatabaseFile> files;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::error_code statusError;
        if (it->is_regular_file(statusError)) {
            const std::filesystem::path& file = it->path();
            std::string unreadable;
            const Kind kind = kindOf(file, unreadable);
            if (!unreadable.empty() && hasDatabaseExtension(file))
                throw Error("cannot open '" + file.string() + "': " + unreadable);
            if (kind == Kind::NotADatabase)
                throw Error("cannot open '" + file.string() + "': file is not a database");
            if (kind == Kind::Database)
                files.push_back({file, file.stem().string()});
        }
    }
    if (ec)
        throw Error("cannot open database '" + definitionName + "': cannot read directory '"
                    + directory.string() + "': " + ec.message());
    std::sort(files.begin(), files.end(),
              [](const DatabaseFile& a, const DatabaseFile& b) { return a.path < b.path; });
    return files;
}

} // namespace engine
