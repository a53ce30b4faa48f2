#pragma once

#include "engine/files/commit/filecommit.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine::files {

// The journal of one commit of table files: written and flushed when made,
// naming each new version and the file it replaces, so that recoverCommits()
// finishes the renames after a crash. A commit that an SQLite transaction
// also writes names the SQLite database whose record (see commitrecord.h)
// decides it: without the record, recovery discards the new versions.
// Without a database and with one file, no journal is needed, and none is
// written. The commits share one directory.
class CommitJournal {
public:
    // Throws Error; nothing has changed then.
    CommitJournal(const std::vector<FileCommit*>& commits, const std::string& database);
    // Before install(), removes the journal: the new versions go with their commits.
    ~CommitJournal();
    CommitJournal(const CommitJournal&) = delete;
    CommitJournal& operator=(const CommitJournal&) = delete;

    // The journal's file; empty when none was needed.
    const std::filesystem::path& path() const { return path_; }
    // What it holds, which tells one commit's journal from another.
    const std::string& text() const { return text_; }
    // What the journal of commits would hold. Throws Error.
    static std::string textOf(const std::vector<FileCommit*>& commits, const std::string& database);

    // Puts the new versions of commits, the ones it was made of, in place,
    // then removes the journal. Throws
    // Error when a rename fails: before the first one of a commit that no
    // database decides, nothing has changed; otherwise the journal is left
    // for the next connect to finish.
    void install(const std::vector<FileCommit*>& commits);

private:
    void discard() noexcept;

    std::filesystem::path directory_;
    bool decided_ = false;
    std::string text_;
    std::filesystem::path path_;
    bool begun_ = false;
};

// Puts the new versions of every commit in place of their files, all of
// them or none, with a journal when there is more than one file. Throws
// Error when a step fails; before the first rename, nothing has changed then.
void installCommits(const std::vector<FileCommit*>& commits);

// Whether a file of this name (without its folder) is one that
// recoverCommits() acts on: a commit's journal, or a new version of a file.
bool isRecoveryFile(std::string_view name);

// Finishes the commits in directory that a crash interrupted after their
// journal was written (a journal whose database holds no record of it is
// discarded instead), and removes new versions that no commit will use.
// Skipped while another connection is writing in the directory. Throws
// Error, changing nothing, when a journal is not one that Tarnwick wrote
// for this directory or its database cannot be read; throws Error naming
// the journal when a rename fails.
void recoverCommits(const std::filesystem::path& directory);

} // namespace engine::files
