#include "engine/files/foldertables.h"

#include "engine/files/filetablemodule.h"
#include "engine/files/tableformats.h"
#include "engine/files/tablestate.h"

#include "engine/error.h"
#include "engine/interruptflag.h"

#include <map>

namespace engine::files {

namespace {


// The names the tables get: stems and file names that no other file claims
// and no SQLite table holds.
std::vector<FileTableName> namesOf(const std::vector<std::filesystem::path>& paths,
                           const std::set<std::string>& sqliteNames)
{
    std::map<std::string, int> claims;
    for (const auto& path : paths) {
        ++claims[lowerAscii(path.stem().string())];
        ++claims[lowerAscii(path.filename().string())];
    }
    std::vector<FileTableName> names;
    for (std::size_t i = 0; i < paths.size(); ++i)
        for (const std::string& name : {paths[i].stem().string(), paths[i].filename().string()}) {
            const std::string key = lowerAscii(name);
            if (!name.empty() && claims[key] == 1 && !sqliteNames.count(key)
                && key.rfind("sqlite_", 0) != 0)
                names.push_back({name, i});
        }
    return names;
}

} // namespace

std::string lowerAscii(std::string_view name)
{
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

void installFolderTables(sqlite3* db, const std::filesystem::path& directory,
                         const std::vector<std::filesystem::path>& files,
                         const FileOptions& options, const std::set<std::string>& sqliteNames)
{
    std::vector<std::shared_ptr<TableState>> tables;
    std::vector<std::filesystem::path> paths;
    for (const auto& path : files) {
        throwIfInterrupted();
        if (!openTableFile(path, options))
            continue;
        tables.push_back(std::make_shared<TableState>(
            path, [path, options] { return openTableFile(path, options); }));
        paths.push_back(path);
    }
    registerFileTableModule(db, std::move(tables), namesOf(paths, sqliteNames), directory, options);
}

} // namespace engine::files
