#include "engine/files/vtab/foldertables.h"

#include "engine/files/vtab/filetablemodule.h"
#include "engine/files/paradox/paradoxtable.h"
#include "engine/files/vtab/tableformats.h"

#include "engine/error.h"
#include "engine/sql/quotedvalue.h"
#include "engine/sqlitehandles.h"

#include <map>
#include <set>
#include <unordered_set>

namespace engine::files {

namespace {

// Whether SQLite keeps names that start so for its own tables.
bool isReservedName(std::string_view name)
{
    constexpr std::string_view prefix = "sqlite_";
    if (name.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lowerAscii(name[i]) != prefix[i])
            return false;
    return true;
}

TableKind kindOf(const std::filesystem::path& directory, const std::string& fileName)
{
    const std::string ext = lowerExtension(fileName);
    if (ext == ".dbf")
        return TableKind::Dbase;
    if (ext == ".csv" || ext == ".tsv" || ext == ".tab")
        return TableKind::Csv;
    if (ext == ".db" && isParadoxTable(directory / fileName))
        return TableKind::Paradox;
    return TableKind::Unreadable; // a database-named file of no format Tarnwick reads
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

// How many names ahead of the one added their slots are read.
constexpr std::size_t readAhead = 16;

// Names the table files: the names go into one hash table, so that every
// file costs the same whatever the folder's size; the few names that clash
// are kept apart, in order.
class Naming {
public:
    Naming(sqlite3* db, TableStates& states, const std::vector<SqliteTableName>& sqliteTables)
        : names(states), db_(db), states_(states)
    {
        names.reserve(2 * states.size());
        for (const SqliteTableName& t : sqliteTables)
            sqlite_[lowerAscii(t.name)].push_back(&t);
    }

    void nameFiles();
    void nameStems();
    void markSqliteFileNames();

    FolderNames names;
    std::map<std::size_t, std::string> problems; // by file number
    std::vector<NameMark> marks;

private:
    using Holders = std::map<std::string, std::vector<std::size_t>>;

    const std::string& file(std::size_t i) const { return states_.fileName(i); }
    void addFileColumns(NameMark& mark, std::set<std::string>& seen, std::size_t table);
    void markCaseTwins(const std::string& key, const std::vector<std::size_t>& twins);
    void markSharedStem(const std::string& key, const std::vector<std::size_t>& holders);

    sqlite3* db_;
    TableStates& states_;
    std::map<std::string, std::vector<const SqliteTableName*>> sqlite_; // by lower-case name
    std::unordered_set<std::string> marked_; // lower case
    // Lower-case file names that SQLite tables have too, and the file's number.
    std::vector<std::pair<std::string, std::size_t>> sqliteFileNames_;
};

// The columns of a file table, none when its header cannot be read.
void Naming::addFileColumns(NameMark& mark, std::set<std::string>& seen, std::size_t table)
{
    std::vector<std::string> columns;
    try {
        for (const Field& field : states_.at(table)->fields())
            columns.push_back(field.name);
    } catch (const std::exception&) {
    }
    addColumns(mark, seen, columns);
}

// Gives each file its own name, but none to files whose names differ only
// in case, which SQL names do not tell apart.
void Naming::nameFiles()
{
    Holders twins;
    for (std::size_t i = 0; i < states_.size(); ++i) {
        if (i + readAhead < states_.size())
            names.prefetch({static_cast<std::uint32_t>(i + readAhead), false});
        const FolderName* there = names.add({static_cast<std::uint32_t>(i), false});
        if (!there)
            continue;
        std::vector<std::size_t>& group = twins[lowerAscii(file(i))];
        if (group.empty())
            group.push_back(there->table);
        group.push_back(i);
    }
    for (const auto& [key, group] : twins)
        markCaseTwins(key, group);
    // A file's own name that an SQLite table has too reaches neither.
    for (const auto& [key, tables] : sqlite_) {
        const FolderName* named = names.find(key);
        if (!named)
            continue;
        sqliteFileNames_.emplace_back(key, named->table);
        marked_.insert(key);
        names.erase(key);
    }
}

// The twins get no name; both their file name and their stem are marked.
void Naming::markCaseTwins(const std::string& key, const std::vector<std::size_t>& twins)
{
    names.erase(key);
    std::vector<std::string> quoted;
    for (std::size_t i : twins)
        quoted.push_back(quotedValue(file(i)));
    const std::string message = listedNames(quoted, " and ") + " are files whose names differ "
        "only in case, which SQL names do not tell apart; rename one of them to use it";
    NameMark byFile{file(twins.front()), {}, message};
    NameMark byStem{std::string(stemOf(file(twins.front()))), {}, message};
    std::set<std::string> seen;
    for (std::size_t i : twins) {
        problems[i] = message;
        addFileColumns(byFile, seen, i);
    }
    byStem.columns = byFile.columns;
    // SQLite refuses a mark of a name it keeps; such a name then just
    // reaches no table.
    if (!isReservedName(key) && marked_.insert(key).second)
        marks.push_back(std::move(byFile));
    if (!isReservedName(byStem.name) && marked_.insert(lowerAscii(byStem.name)).second)
        marks.push_back(std::move(byStem));
}

// Marks each file name that SQLite tables have too, naming the tables with
// their files and the file by its stem, or, when it has none, telling it
// has no name (after nameStems()).
void Naming::markSqliteFileNames()
{
    for (const auto& [key, i] : sqliteFileNames_) {
        std::vector<std::string> where;
        std::vector<std::string> written;
        NameMark mark{file(i), {}, {}};
        std::set<std::string> seen;
        for (const SqliteTableName* t : sqlite_.at(key)) {
            where.push_back(quotedValue(t->file));
            written.push_back(qualifiedTableName(t->schema, t->name));
            addColumns(mark, seen, sqliteColumns(db_, *t));
        }
        where.push_back(quotedValue(file(i)));
        addFileColumns(mark, seen, i);
        const std::string stem(stemOf(file(i)));
        const FolderName* named = names.find(stem);
        const bool hasStem = named && named->table == i && named->stem;
        if (hasStem)
            written.push_back(writtenName(stem));
        mark.message = sharedNameMessage(mark.name, where, written, "name the one meant");
        if (!hasStem) {
            mark.message += ", or rename " + quotedValue(file(i)) + " to use it";
            problems[i] = mark.message;
        }
        marks.push_back(std::move(mark));
    }
}

// Gives each stem to its file when nothing else has it, and marks a stem
// that several tables hold. A file's own name, SQLite's names and marks
// made already win.
void Naming::nameStems()
{
    Holders shared;
    for (std::size_t i = 0; i < states_.size(); ++i) {
        if (i + readAhead < states_.size())
            names.prefetch({static_cast<std::uint32_t>(i + readAhead), true});
        if (problems.count(i))
            continue;
        const std::string_view stem = stemOf(file(i));
        if (stem.empty() || isReservedName(stem) || (!marked_.empty() && marked_.count(lowerAscii(stem))))
            continue;
        const FolderName* there = names.add({static_cast<std::uint32_t>(i), true});
        if (!there || !there->stem)
            continue;
        std::vector<std::size_t>& group = shared[lowerAscii(stem)];
        if (group.empty())
            group.push_back(there->table);
        group.push_back(i);
    }
    for (const auto& [key, tables] : sqlite_) {
        const FolderName* named = names.find(key);
        if (named && named->stem && !shared.count(key))
            shared[key].push_back(named->table);
    }
    for (const auto& [key, holders] : shared)
        markSharedStem(key, holders);
}

void Naming::markSharedStem(const std::string& key, const std::vector<std::size_t>& holders)
{
    names.erase(key);
    const auto sqlite = sqlite_.find(key);
    const std::size_t sqliteHolders = sqlite == sqlite_.end() ? 0 : sqlite->second.size();
    if (sqliteHolders > 1)
        return; // the SQLite files' own mark names it
    std::vector<std::string> where;
    std::vector<std::string> written;
    NameMark mark{std::string(stemOf(file(holders.front()))), {}, {}};
    std::set<std::string> seen;
    if (sqliteHolders == 1) {
        const SqliteTableName& t = *sqlite->second.front();
        where.push_back(quotedValue(t.file));
        written.push_back(qualifiedTableName(t.schema, t.name));
        addColumns(mark, seen, sqliteColumns(db_, t));
    }
    for (std::size_t i : holders) {
        where.push_back(quotedValue(file(i)));
        written.push_back(quotedIdentifier(file(i)));
        addFileColumns(mark, seen, i);
    }
    mark.message = sharedNameMessage(mark.name, where, written, "write the name with its file");
    marked_.insert(key);
    marks.push_back(std::move(mark));
}

} // namespace

TableKind kindOfTableFile(const std::filesystem::path& file)
{
    return kindOf(file.parent_path(), file.filename().string());
}

FolderTables::FolderTables(std::shared_ptr<TableStates> states, FolderNames names,
                           std::map<std::size_t, std::string> problems)
    : states_(std::move(states)), files_(states_->size()), names_(std::move(names)),
      problems_(std::move(problems))
{
}

std::optional<FileTableName> FolderTables::named(const std::string& name) const
{
    const FolderName* found = names_.find(name);
    if (!found)
        return std::nullopt;
    return FileTableName{std::string(names_.spelling(*found)), found->table};
}

const std::vector<ListedTable>& FolderTables::listed() const
{
    if (listed_)
        return *listed_;
    std::vector<ListedTable> files;
    files.reserve(files_);
    // A file's names: its file name, then its stem, each when it reaches it.
    const auto reaches = [this](std::string_view name, std::size_t table, bool stem) {
        const FolderName* found = names_.find(name);
        return found && found->table == table && found->stem == stem;
    };
    for (std::size_t i = 0; i < files_; ++i) {
        const std::string& file = states_->fileName(i);
        ListedTable& listed = files.emplace_back(
            ListedTable{kindOf(states_->directory(), file), file, {}, {}, {}});
        if (reaches(file, i, false))
            listed.names.push_back(writtenName(file));
        if (const std::string_view stem = stemOf(file); reaches(stem, i, true))
            listed.names.push_back(writtenName(std::string(stem)));
        if (const auto problem = problems_.find(i); problem != problems_.end())
            listed.problem = problem->second;
    }
    listed_ = std::move(files);
    return *listed_;
}

InstalledTables installFolderTables(sqlite3* db, const std::filesystem::path& directory,
                                    std::vector<std::string> files,
                                    const FileOptions& options,
                                    const std::vector<SqliteTableName>& sqliteTables)
{
    std::erase_if(files, [](const std::string& name) { return !isTableFileName(name); });
    auto states = std::make_shared<TableStates>(directory, std::move(files), options);
    Naming naming(db, *states, sqliteTables);
    naming.nameFiles();
    naming.nameStems();
    naming.markSqliteFileNames();
    registerFileTableModule(db, states);
    return {FolderTables(std::move(states), std::move(naming.names), std::move(naming.problems)),
            std::move(naming.marks)};
}

} // namespace engine::files
