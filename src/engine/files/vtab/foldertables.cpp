#include "engine/files/vtab/foldertables.h"

#include "engine/files/vtab/filetablemodule.h"
#include "engine/files/paradox/paradoxtable.h"
#include "engine/files/vtab/tableformats.h"
#include "engine/files/vtab/tablestate.h"

#include "engine/error.h"
#include "engine/threading/interruptflag.h"
#include "engine/sql/quotedvalue.h"
#include "engine/sqlitehandles.h"

#include <algorithm>
#include <map>
#include <set>

namespace engine::files {

namespace {

// One table file on its way in.
struct Candidate {
    std::filesystem::path path;
    std::string fileName;
    std::string stem;
    std::shared_ptr<TableState> state;
    ListedTable listed;
    std::size_t index = 0; // among the module's tables
};

// Whether SQLite keeps names that start so for its own tables.
bool isReservedName(const std::string& name)
{
    return lowerAscii(name).starts_with("sqlite_");
}

// The columns of a file table, none when its header cannot be read.
std::vector<std::string> fileColumns(Candidate& c)
{
    std::vector<std::string> columns;
    try {
        for (const Field& field : c.state->fields())
            columns.push_back(field.name);
    } catch (const std::exception&) {
    }
    return columns;
}

std::vector<std::string> sqliteColumns(sqlite3* db, const SqliteTableName& table)
{
    std::vector<std::string> columns;
    const std::string sql = "PRAGMA " + quotedIdentifier(table.schema) + ".table_info("
        + quotedIdentifier(table.name) + ")";
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        return columns;
    const SqliteStatementPtr statement(raw, &sqlite3_finalize);
    while (sqlite3_step(raw) == SQLITE_ROW)
        if (const unsigned char* text = sqlite3_column_text(raw, 1))
            columns.emplace_back(reinterpret_cast<const char*>(text));
    return columns;
}

void addColumns(NameMark& mark, std::set<std::string>& seen, const std::vector<std::string>& columns)
{
    for (const std::string& column : columns)
        if (seen.insert(lowerAscii(column)).second)
            mark.columns.push_back(column);
}

// Candidates by a lower-case name of theirs, sorted, so that those of one
// name are neighbours (in the candidates' order); sorting keeps a folder of
// many files fast where a map of them would not.
using ByName = std::vector<std::pair<std::string, Candidate*>>;

template <typename F>
void forEachGroup(ByName& sorted, F&& f)
{
    for (std::size_t i = 0, j = 0; i < sorted.size(); i = j) {
        std::vector<Candidate*> group;
        for (j = i; j < sorted.size() && sorted[j].first == sorted[i].first; ++j)
            group.push_back(sorted[j].second);
        f(sorted[i].first, group);
    }
}

// Names every pair of files whose names differ only in case: none of them
// gets a name, and both their file name and their stem are marked.
void markCaseTwins(std::vector<Candidate>& candidates, std::vector<NameMark>& marks,
                   std::set<std::string>& marked)
{
    ByName byName;
    byName.reserve(candidates.size());
    for (Candidate& c : candidates)
        byName.emplace_back(lowerAscii(c.fileName), &c);
    std::sort(byName.begin(), byName.end());
    forEachGroup(byName, [&](const std::string& key, const std::vector<Candidate*>& twins) {
        if (twins.size() < 2)
            return;
        std::vector<std::string> files;
        for (const Candidate* c : twins)
            files.push_back(quotedValue(c->fileName));
        const std::string message = listedNames(files, " and ") + " are files whose names differ "
            "only in case, which SQL names do not tell apart; rename one of them to use it";
        NameMark byFile{twins.front()->fileName, {}, message};
        NameMark byStem{twins.front()->stem, {}, message};
        std::set<std::string> seen;
        for (Candidate* c : twins) {
            c->listed.problem = message;
            addColumns(byFile, seen, fileColumns(*c));
        }
        byStem.columns = byFile.columns;
        // SQLite refuses a mark of a name it keeps; such a name then just
        // reaches no table.
        if (!isReservedName(key) && marked.insert(key).second)
            marks.push_back(std::move(byFile));
        if (!isReservedName(byStem.name) && marked.insert(lowerAscii(byStem.name)).second)
            marks.push_back(std::move(byStem));
    });
}

// Gives each stem to its file when nothing else has it, and marks a stem
// that several tables hold.
void nameStems(sqlite3* db, std::vector<Candidate>& candidates,
               const std::vector<SqliteTableName>& sqliteTables, std::vector<NameMark>& marks,
               std::set<std::string>& marked)
{
    std::vector<std::string> fileNames;
    fileNames.reserve(candidates.size());
    for (const Candidate& c : candidates)
        fileNames.push_back(lowerAscii(c.fileName));
    std::sort(fileNames.begin(), fileNames.end());
    ByName files;
    files.reserve(candidates.size());
    for (Candidate& c : candidates)
        if (c.listed.problem.empty())
            files.emplace_back(lowerAscii(c.stem), &c);
    std::sort(files.begin(), files.end());
    std::map<std::string, std::vector<const SqliteTableName*>> tables;
    for (const SqliteTableName& t : sqliteTables)
        tables[lowerAscii(t.name)].push_back(&t);

    forEachGroup(files, [&](const std::string& key, const std::vector<Candidate*>& holders) {
        const auto sqlite = tables.find(key);
        const std::size_t sqliteHolders = sqlite == tables.end() ? 0 : sqlite->second.size();
        // A file's own name, SQLite's names and marks made already win.
        if (key.empty() || std::binary_search(fileNames.begin(), fileNames.end(), key)
            || isReservedName(key) || marked.count(key))
            return;
        if (holders.size() == 1 && sqliteHolders == 0) {
            holders.front()->listed.names.push_back(holders.front()->stem);
            return;
        }
        if (sqliteHolders > 1)
            return; // the SQLite files' own mark names it
        std::vector<std::string> where;
        std::vector<std::string> written;
        NameMark mark{holders.front()->stem, {}, {}};
        std::set<std::string> seen;
        if (sqliteHolders == 1) {
            const SqliteTableName& t = *sqlite->second.front();
            where.push_back(quotedValue(t.file));
            written.push_back(qualifiedTableName(t.schema, t.name));
            addColumns(mark, seen, sqliteColumns(db, t));
        }
        for (Candidate* c : holders) {
            where.push_back(quotedValue(c->fileName));
            written.push_back(quotedIdentifier(c->fileName));
            addColumns(mark, seen, fileColumns(*c));
        }
        mark.message = sharedNameMessage(mark.name, where, written, "write the name with its file");
        marked.insert(key);
        marks.push_back(std::move(mark));
    });
}

} // namespace

TableKind kindOfTableFile(const std::filesystem::path& file)
{
    const std::string ext = lowerAscii(file.extension().string());
    if (ext == ".dbf")
        return TableKind::Dbase;
    if (ext == ".csv" || ext == ".tsv" || ext == ".tab")
        return TableKind::Csv;
    if (ext == ".db" && isParadoxTable(file))
        return TableKind::Paradox;
    return TableKind::Unreadable; // a database-named file of no format Tarnwick reads
}

InstalledTables installFolderTables(sqlite3* db, const std::filesystem::path& directory,
                                    const std::vector<std::filesystem::path>& files,
                                    const FileOptions& options,
                                    const std::vector<SqliteTableName>& sqliteTables)
{
    std::vector<Candidate> candidates;
    std::vector<std::shared_ptr<TableState>> states;
    candidates.reserve(files.size());
    states.reserve(files.size());
    for (const auto& path : files) {
        throwIfInterrupted();
        if (!isTableFileName(path))
            continue;
        Candidate c{path, path.filename().string(), path.stem().string(),
                    std::make_shared<TableState>(path, [path, options] { return openTableFile(path, options); }),
                    {kindOfTableFile(path), path.filename().string(), {}, {}, {}}, states.size()};
        states.push_back(c.state);
        candidates.push_back(std::move(c));
    }
    InstalledTables installed;
    std::set<std::string> marked;
    markCaseTwins(candidates, installed.marks, marked);
    for (Candidate& c : candidates)
        if (c.listed.problem.empty())
            c.listed.names.push_back(c.fileName);
    nameStems(db, candidates, sqliteTables, installed.marks, marked);

    installed.files.reserve(candidates.size());
    installed.names.reserve(2 * candidates.size());
    for (Candidate& c : candidates) {
        for (std::string& name : c.listed.names) {
            installed.names.push_back({name, c.index});
            name = writtenName(name);
        }
        installed.files.push_back(std::move(c.listed));
    }
    installed.states = states;
    registerFileTableModule(db, std::move(states), directory, options);
    return installed;
}

} // namespace engine::files
