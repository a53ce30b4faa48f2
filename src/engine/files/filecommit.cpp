#include "engine/files/filecommit.h"

#include "engine/files/commithook.h"

#include "engine/error.h"
#include "engine/posix/filewriter.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace engine::files {

namespace {

constexpr std::string_view newSuffix = ".tarnwick-new";
constexpr std::string_view journalSuffix = ".tarnwick-journal";
constexpr std::string_view journalHead = "tarnwick commit journal 1";

std::string errorText()
{
    return std::strerror(errno);
}

FileDescriptor openDirectory(const std::filesystem::path& directory, const std::string& doing)
{
    FileDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid())
        throw Error(doing + "cannot open directory '" + directory.string() + "': " + errorText());
    return fd;
}

void flushFile(const std::filesystem::path& path, const std::string& doing)
{
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid() || ::fsync(fd.get()) != 0)
        throw Error(doing + "cannot flush '" + path.string() + "' to disk: " + errorText());
}

void flushDirectory(int fd, const std::filesystem::path& directory, const std::string& doing)
{
    if (::fsync(fd) != 0)
        throw Error(doing + "cannot flush directory '" + directory.string()
                    + "' to disk: " + errorText());
}

void renameOver(const std::filesystem::path& from, const std::filesystem::path& to,
                const std::string& doing)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        throw Error(doing + "cannot rename '" + from.string() + "' to '" + to.string()
                    + "': " + errorText());
}

bool endsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The names of the files of a complete journal; empty when the journal is
// incomplete, which means that no rename had started.
std::vector<std::string> journalEntries(const std::filesystem::path& journal)
{
    std::ifstream in(journal, std::ios::binary);
    std::string line;
    std::vector<std::string> names;
    if (!std::getline(in, line) || line != journalHead)
        return {};
    while (std::getline(in, line)) {
        if (line == "end")
            return names;
        names.push_back(line);
    }
    return {};
}

} // namespace

std::filesystem::path newVersionPath(const std::filesystem::path& file)
{
    return file.parent_path() / ("." + file.filename().string() + std::string(newSuffix));
}

FileCommit::FileCommit(std::vector<std::filesystem::path> files, const Writer& write,
                       std::string doing)
    : files_(std::move(files)), doing_(std::move(doing))
{
    const std::filesystem::path directory = files_.front().parent_path();
    directory_ = openDirectory(directory, doing_);
    if (::flock(directory_.get(), LOCK_SH) != 0)
        throw Error(doing_ + "cannot lock directory '" + directory.string() + "': " + errorText());
    for (const auto& file : files_)
        targets_.push_back(newVersionPath(file));
    journal_ = directory / ("." + files_.front().filename().string() + std::string(journalSuffix));
    try {
        removeLeftovers();
        write(targets_);
        for (std::size_t i = 0; i < targets_.size(); ++i) {
            struct stat st {};
            if (::stat(files_[i].c_str(), &st) == 0)
                ::chmod(targets_[i].c_str(), st.st_mode & 07777);
            flushFile(targets_[i], doing_);
        }
    } catch (...) {
        removeLeftovers();
        throw;
    }
    commitPoint("written");
}

FileCommit::~FileCommit()
{
    if (!completed_)
        removeLeftovers();
}

void FileCommit::removeLeftovers() noexcept
{
    for (const auto& target : targets_)
        ::unlink(target.c_str());
}

void FileCommit::writeJournal()
{
    std::string text = std::string(journalHead) + "\n";
    for (const auto& file : files_) {
        const std::string name = file.filename().string();
        if (name.find('\n') != std::string::npos)
            throw Error(doing_ + "the name '" + name + "' holds a line break");
        text += name + "\n";
    }
    text += "end\n";
    FileDescriptor fd(::open(journal_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd.valid())
        throw Error(doing_ + "cannot write the journal '" + journal_.string() + "': " + errorText());
    posix::FileWriter journal(std::move(fd), "the journal '" + journal_.string() + "'", doing_);
    journal.append(text);
    journal.sync();
    journal.finish();
    flushDirectory(directory_.get(), journal_.parent_path(), doing_);
    commitPoint("journaled");
}

void FileCommit::complete()
{
    const std::filesystem::path directory = files_.front().parent_path();
    const bool journaled = files_.size() > 1;
    if (journaled)
        writeJournal();
    for (std::size_t i = 0; i < files_.size(); ++i) {
        renameOver(targets_[i], files_[i], doing_);
        commitPoint("renamed " + std::to_string(i + 1));
    }
    completed_ = true;
    flushDirectory(directory_.get(), directory, doing_);
    commitPoint("directory flushed");
    if (journaled) {
        ::unlink(journal_.c_str());
        flushDirectory(directory_.get(), directory, doing_);
    }
    commitPoint("done");
}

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
    bool changed = false;
    for (const auto& journal : journals) {
        for (const std::string& name : journalEntries(journal)) {
            const auto file = directory / name;
            const auto source = newVersionPath(file);
            if (std::filesystem::exists(source, ec))
                renameOver(source, file, doing);
        }
        flushDirectory(dir.get(), directory, doing);
        ::unlink(journal.c_str());
        changed = true;
    }
    for (const auto& leftover : leftovers)
        if (std::filesystem::exists(leftover, ec) && ::unlink(leftover.c_str()) == 0)
            changed = true;
    if (changed)
        flushDirectory(dir.get(), directory, doing);
}

} // namespace engine::files
