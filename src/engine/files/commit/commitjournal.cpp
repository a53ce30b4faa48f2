#include "engine/files/commit/commitjournal.h"

#include "engine/files/commit/commithook.h"
#include "engine/files/commit/commitrecord.h"

#include "engine/error.h"
#include "engine/posix/filereader.h"
#include "engine/posix/filewriter.h"
#include "engine/posix/newversion.h"
#include "engine/sql/quotedvalue.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace engine::files {

namespace {

constexpr std::string_view journalSuffix = ".tarnwick-journal";
constexpr std::string_view decidedHead = "tarnwick commit journal 3";
constexpr std::string_view journalHead = "tarnwick commit journal 2";
constexpr std::string_view firstJournalHead = "tarnwick commit journal 1";
constexpr std::uint64_t journalLimit = 1 << 20;

// A new version's name and the name of the file it replaces, both plain
// names of the journal's directory.
using Pair = std::pair<std::string, std::string>;

std::string errorText()
{
    return std::strerror(errno);
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// A name of a file in this very directory: no path, no parent, no line break.
bool isPlainName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".."
        && name.find_first_of(std::string_view("/\n\0", 3)) == std::string_view::npos;
}

std::vector<Pair> pairsOf(const std::vector<FileCommit*>& commits)
{
    std::vector<Pair> pairs;
    for (const FileCommit* c : commits) {
        if (c->directory() != commits.front()->directory())
            throw Error(c->doing() + "its files are not in the folder of the other tables written");
        for (const auto& v : c->versions())
            pairs.emplace_back(v.hidden().filename().string(), v.file().filename().string());
    }
    return pairs;
}

std::string journalText(const std::vector<Pair>& pairs, const std::string& database,
                        const std::string& doing)
{
    std::string text;
    if (database.empty()) {
        text = std::string(journalHead) + "\n";
    } else {
        if (!isPlainName(database))
            throw Error(doing + "the database " + quotedValue(database)
                        + " is not a plain file name of the folder; nothing was written");
        text = std::string(decidedHead) + "\n" + database + "\n";
    }
    for (const auto& [newVersion, file] : pairs) {
        if (!isPlainName(file))
            throw Error(doing + "the name " + quotedValue(file)
                        + " holds a line break, which the commit's journal cannot hold; "
                          "nothing was written");
        text += newVersion + "\n" + file + "\n";
    }
    return text + "end\n";
}

// Writes text as a new journal of the directory: whole or not at all.
std::filesystem::path writeJournal(int directory, const std::filesystem::path& path,
                                   const std::string& text, const std::string& doing)
{
    const std::filesystem::path journal = posix::hiddenName(path, journalSuffix);
    posix::NewVersion version(journal, doing);
    posix::FileWriter out(version.takeDescriptor(), posix::quotedFileName(journal), doing);
    out.append(text);
    out.sync();
    out.finish();
    if (!version.linkAsNew())
        throw Error(doing + "the journal " + posix::quotedFileName(journal)
                    + " exists already; nothing was written");
    posix::flushDirectory(directory, path, doing);
    commitPoint("journaled");
    return journal;
}

// Renames the new versions of commits over their files, in order; from the
// first rename on, what is left is the journal's. A rename that fails throws
// Error saying what became of the write: nothing, when nothing was renamed
// and no database decided the commit (discard, then, removes the journal);
// otherwise the journal finishes it at the next connect.
void renameAll(const std::vector<FileCommit*>& commits, const std::filesystem::path& journal,
               bool decided, const std::function<void()>& discard)
{
    std::size_t renamed = 0;
    for (FileCommit* c : commits)
        for (auto& v : c->versions()) {
            try {
                v.renameOver();
            } catch (const Error& e) {
                if (renamed == 0 && !decided) {
                    discard();
                    throw Error(std::string(e.what()) + "; nothing was written");
                }
                if (journal.empty())
                    throw;
                throw Error(std::string(e.what()) + "; the journal '" + journal.filename().string()
                            + "' finishes the write when the folder is next opened");
            }
            if (renamed++ == 0)
                for (FileCommit* each : commits)
                    each->handOver();
            commitPoint("renamed " + std::to_string(renamed));
        }
}

} // namespace

CommitJournal::CommitJournal(const std::vector<FileCommit*>& commits, const std::string& database)
    : decided_(!database.empty())
{
    if (commits.empty())
        return;
    const FileCommit& first = *commits.front();
    directory_ = first.directory();
    const std::vector<Pair> pairs = pairsOf(commits);
    text_ = journalText(pairs, database, first.doing());
    if (decided_ || pairs.size() > 1)
        path_ = writeJournal(first.directoryDescriptor(), first.directory(), text_, first.doing());
}

std::string CommitJournal::textOf(const std::vector<FileCommit*>& commits,
                                  const std::string& database)
{
    if (commits.empty())
        return {};
    return journalText(pairsOf(commits), database, commits.front()->doing());
}

CommitJournal::~CommitJournal()
{
    if (!begun_)
        discard();
}

void CommitJournal::discard() noexcept
{
    if (path_.empty())
        return;
    ::unlink(path_.c_str());
    try {
        posix::flushDirectory(directory_, {});
    } catch (const Error&) {
        // A journal that comes back after a crash is found incomplete or undecided.
    }
    path_.clear();
}

void CommitJournal::install(const std::vector<FileCommit*>& commits)
{
    if (commits.empty() || begun_)
        return;
    begun_ = true;
    const FileCommit& first = *commits.front();
    renameAll(commits, path_, decided_, [this] { discard(); });
    const int directory = first.directoryDescriptor();
    posix::flushDirectory(directory, first.directory(), first.doing());
    commitPoint("directory flushed");
    if (!path_.empty()) {
        ::unlink(path_.c_str());
        posix::flushDirectory(directory, first.directory(), first.doing());
    }
    commitPoint("done");
}

void installCommits(const std::vector<FileCommit*>& commits)
{
    CommitJournal journal(commits, {});
    journal.install(commits);
}

namespace {

// What a complete journal says: its pairs and, for a commit that an SQLite
// transaction decides, the database file that holds its record.
struct JournalContent {
    std::vector<Pair> pairs;
    std::string database;
};

bool isNewVersionName(std::string_view name)
{
    return isPlainName(name) && posix::NewVersion::isHiddenName(name);
}

// A complete journal's content; no pairs when it is incomplete, which means
// that no rename had started. Throws Error, naming the journal, when it
// cannot be read or names anything but the directory's own files.
JournalContent journalContent(const std::filesystem::path& journal, const std::string& doing)
{
    const std::string name = posix::quotedFileName(journal);
    const auto refuse = [&](const std::string& why) {
        return Error(doing + "the journal " + name + " " + why
                     + "; nothing was changed; remove it to open the folder");
    };
    // One byte past the limit tells a journal that is too large, or grows.
    std::string text(static_cast<std::size_t>(journalLimit) + 1, '\0');
    try {
        const auto file = posix::FileReader::open(journal, posix::FileReader::Kind::RegularOnly);
        text.resize(file.readAt(0, text.data(), text.size()));
    } catch (const Error& e) {
        throw refuse(std::string("cannot be read (") + e.what() + ")");
    }
    if (text.size() > journalLimit)
        throw refuse("is larger than a journal can be");
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            break; // an unfinished last line
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    if (lines.empty() || lines.back() != "end")
        return {};
    lines.pop_back();
    JournalContent content;
    std::size_t first = 1;
    if (lines.front() == decidedHead && lines.size() >= 2) {
        content.database = lines[1];
        first = 2;
        if (!isPlainName(content.database))
            throw refuse("names " + quotedValue(content.database)
                         + " as its database, which is not a file of this folder");
    }
    if (lines.front() == firstJournalHead) {
        for (std::size_t i = 1; i < lines.size(); ++i)
            content.pairs.emplace_back("." + lines[i] + std::string(posix::newVersionSuffix), lines[i]);
    } else if ((lines.front() == journalHead || lines.front() == decidedHead)
               && (lines.size() - first) % 2 == 0) {
        for (std::size_t i = first; i + 1 < lines.size(); i += 2)
            content.pairs.emplace_back(lines[i], lines[i + 1]);
    } else {
        return {};
    }
    for (const auto& [newVersion, file] : content.pairs) {
        if (!isPlainName(file))
            throw refuse("names " + quotedValue(file) + ", which is not a file of this folder");
        if (!isNewVersionName(newVersion))
            throw refuse("names " + quotedValue(newVersion)
                         + " as a new version, which is not one that Tarnwick writes");
    }
    return content;
}

// Whether path names a regular file itself, not through a link.
bool isRegularFile(const std::filesystem::path& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

bool isRecoveryFile(std::string_view name)
{
    return !name.empty() && name[0] == '.'
        && (endsWith(name, journalSuffix) || posix::NewVersion::isHiddenName(name));
}

void recoverCommits(const std::filesystem::path& directory)
{
    const std::string doing = "cannot finish an interrupted write in '" + directory.string() + "': ";
    FileDescriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid() || ::flock(dir.get(), LOCK_EX | LOCK_NB) != 0)
        return; // unreadable (the scan says so) or another connection is writing
    std::error_code ec;
    std::vector<std::filesystem::path> journals;
    std::vector<std::filesystem::path> leftovers;
    for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!isRecoveryFile(name))
            continue;
        if (endsWith(name, journalSuffix))
            journals.push_back(it->path());
        else
            leftovers.push_back(it->path());
    }
    // Every journal is checked, and every decision read, before any of them is followed.
    std::vector<JournalContent> contents;
    std::vector<bool> committed;
    for (const auto& journal : journals) {
        contents.push_back(journalContent(journal, doing));
        const std::string& database = contents.back().database;
        committed.push_back(database.empty()
                            || hasCommitRecord(directory / database, journal.filename().string(),
                                               doing));
    }
    bool changed = false;
    for (std::size_t j = 0; j < journals.size(); ++j) {
        if (committed[j])
            for (const auto& [newVersion, file] : contents[j].pairs) {
                const auto source = directory / newVersion;
                if (!isRegularFile(source))
                    continue; // renamed before the crash
                if (::rename(source.c_str(), (directory / file).c_str()) != 0)
                    throw Error(doing + "cannot rename '" + newVersion + "' to '" + file
                                + "' as the journal " + posix::quotedFileName(journals[j])
                                + " says: " + errorText());
            }
        posix::flushDirectory(dir.get(), directory, doing);
        ::unlink(journals[j].c_str());
        changed = true;
    }
    for (const auto& leftover : leftovers)
        if (isRegularFile(leftover) && ::unlink(leftover.c_str()) == 0)
            changed = true;
    if (changed)
        posix::flushDirectory(dir.get(), directory, doing);
    for (std::size_t j = 0; j < journals.size(); ++j)
        if (!contents[j].database.empty())
            removeCommitRecord(directory / contents[j].database, journals[j].filename().string());
}

} // namespace engine::files
