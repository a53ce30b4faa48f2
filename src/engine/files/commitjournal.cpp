#include "engine/files/commitjournal.h"

#include "engine/files/commithook.h"

#include "engine/error.h"
#include "engine/posix/filereader.h"
#include "engine/posix/filewriter.h"
#include "engine/quotedvalue.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace engine::files {

namespace {

constexpr std::string_view newSuffix = ".tarnwick-new";
constexpr std::string_view journalSuffix = ".tarnwick-journal";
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

void flushDirectory(int fd, const std::filesystem::path& directory, const std::string& doing)
{
    if (::fsync(fd) != 0)
        throw Error(doing + "cannot flush directory '" + directory.string() + "' to disk: "
                    + errorText());
}

// A name of a file in this very directory: no path, no parent, no line break.
bool isPlainName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".."
        && name.find_first_of(std::string_view("/\n\0", 3)) == std::string_view::npos;
}

bool isNewVersionName(std::string_view name)
{
    return isPlainName(name) && name.front() == '.' && endsWith(name, newSuffix);
}

std::string journalText(const std::vector<Pair>& pairs, const std::string& doing)
{
    std::string text = std::string(journalHead) + "\n";
    for (const auto& [newVersion, file] : pairs) {
        if (!isPlainName(file))
            throw Error(doing + "the name " + quotedValue(file)
                        + " holds a line break, which the commit's journal cannot hold; "
                          "nothing was written");
        text += newVersion + "\n" + file + "\n";
    }
    return text + "end\n";
}

std::filesystem::path writeJournal(int directory, const std::filesystem::path& path,
                                   const std::vector<Pair>& pairs, const std::string& doing)
{
    const std::string text = journalText(pairs, doing);
    std::string pattern = (path / (".tarnwick-XXXXXX" + std::string(journalSuffix))).string();
    FileDescriptor fd(::mkostemps(pattern.data(), static_cast<int>(journalSuffix.size()), O_CLOEXEC));
    if (!fd.valid())
        throw Error(doing + "cannot create the commit's journal in '" + path.string()
                    + "': " + errorText());
    const std::filesystem::path journal = pattern;
    try {
        posix::FileWriter out(std::move(fd), posix::quotedFileName(journal), doing);
        out.append(text);
        out.sync();
        out.finish();
        flushDirectory(directory, path, doing);
    } catch (...) {
        ::unlink(journal.c_str());
        throw;
    }
    commitPoint("journaled");
    return journal;
}

// Renames r's new version over its file, once sure the name still holds
// what the commit wrote.
void renameOver(const FileCommit::Replacement& r, const std::string& doing)
{
    struct stat st {};
    if (::lstat(r.newVersion.c_str(), &st) != 0 || st.st_dev != r.device || st.st_ino != r.inode)
        throw Error(doing + "the new version of " + posix::quotedFileName(r.file)
                    + " was removed or replaced by another program before it was put in place");
    if (::rename(r.newVersion.c_str(), r.file.c_str()) != 0)
        throw Error(doing + "cannot put the new version of " + posix::quotedFileName(r.file)
                    + " in place: " + errorText());
}

} // namespace

void installCommits(const std::vector<FileCommit*>& commits)
{
    if (commits.empty())
        return;
    const FileCommit& first = *commits.front();
    std::vector<Pair> pairs;
    for (const FileCommit* c : commits) {
        if (c->directory() != first.directory())
            throw Error(c->doing() + "its files are not in the folder of the other tables written");
        for (const auto& r : c->replacements())
            pairs.emplace_back(r.newVersion.filename().string(), r.file.filename().string());
    }
    const int directory = first.directoryDescriptor();
    std::filesystem::path journal;
    if (pairs.size() > 1)
        journal = writeJournal(directory, first.directory(), pairs, first.doing());
    std::size_t renamed = 0;
    for (FileCommit* c : commits)
        for (const auto& r : c->replacements()) {
            try {
                renameOver(r, c->doing());
            } catch (const Error& e) {
                if (renamed > 0)
                    throw Error(std::string(e.what()) + "; the journal '" + journal.filename().string()
                                + "' finishes the write when the folder is next opened");
                if (!journal.empty()) {
                    ::unlink(journal.c_str());
                    ::fsync(directory);
                }
                throw Error(std::string(e.what()) + "; nothing was written");
            }
            if (renamed++ == 0)
                for (FileCommit* each : commits)
                    each->markInstalled();
            commitPoint("renamed " + std::to_string(renamed));
        }
    flushDirectory(directory, first.directory(), first.doing());
    commitPoint("directory flushed");
    if (!journal.empty()) {
        ::unlink(journal.c_str());
        flushDirectory(directory, first.directory(), first.doing());
    }
    commitPoint("done");
}

namespace {

// The pairs of a complete journal; empty when it is incomplete, which means
// that no rename had started. Throws Error, naming the journal, when it
// cannot be read or names anything but the directory's own files.
std::vector<Pair> journalPairs(const std::filesystem::path& journal, const std::string& doing)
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
    std::vector<Pair> pairs;
    if (lines.front() == firstJournalHead) {
        for (std::size_t i = 1; i < lines.size(); ++i)
            pairs.emplace_back("." + lines[i] + std::string(newSuffix), lines[i]);
    } else if (lines.front() == journalHead && lines.size() % 2 == 1) {
        for (std::size_t i = 1; i + 1 < lines.size(); i += 2)
            pairs.emplace_back(lines[i], lines[i + 1]);
    } else {
        return {};
    }
    for (const auto& [newVersion, file] : pairs) {
        if (!isPlainName(file))
            throw refuse("names " + quotedValue(file) + ", which is not a file of this folder");
        if (!isNewVersionName(newVersion))
            throw refuse("names " + quotedValue(newVersion)
                         + " as a new version, which is not one that Tarnwick writes");
    }
    return pairs;
}

// Whether path names a regular file itself, not through a link.
bool isRegularFile(const std::filesystem::path& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

void recoverCommits(const std::filesystem::path& directory)
{
    const std::string doing = "cannot finish an interrupted write in '" + directory.string() + "': ";
    FileDescriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid() || ::flock(dir.get(), LOCK_EX | LOCK_NB) != 0)
        return; // unreadable (the scan says so) or another connection is committing
    std::error_code ec;
    std::vector<std::filesystem::path> journals;
    std::vector<std::filesystem::path> leftovers;
    for (std::filesystem::directory_iterator it(directory, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] != '.')
            continue;
        if (endsWith(name, journalSuffix))
            journals.push_back(it->path());
        else if (endsWith(name, newSuffix))
            leftovers.push_back(it->path());
    }
    // Every journal is checked before any of them is followed.
    std::vector<std::vector<Pair>> pairs;
    for (const auto& journal : journals)
        pairs.push_back(journalPairs(journal, doing));
    bool changed = false;
    for (std::size_t j = 0; j < journals.size(); ++j) {
        for (const auto& [newVersion, file] : pairs[j]) {
            const auto source = directory / newVersion;
            if (!isRegularFile(source))
                continue; // renamed before the crash
            if (::rename(source.c_str(), (directory / file).c_str()) != 0)
                throw Error(doing + "cannot rename '" + newVersion + "' to '" + file + "' as the journal "
                            + posix::quotedFileName(journals[j]) + " says: " + errorText());
        }
        flushDirectory(dir.get(), directory, doing);
        ::unlink(journals[j].c_str());
        changed = true;
    }
    for (const auto& leftover : leftovers)
        if (isRegularFile(leftover) && ::unlink(leftover.c_str()) == 0)
            changed = true;
    if (changed)
        flushDirectory(dir.get(), directory, doing);
}

} // namespace engine::files
