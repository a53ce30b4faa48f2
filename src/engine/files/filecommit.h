#pragma once

#include "engine/filedescriptor.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace engine::files {

// Replaces the files of one table with new versions so that a crash at any
// moment leaves either all old or all new content. The new versions are
// written beside the old ones under hidden names and flushed; complete()
// renames them over the old ones and flushes the directory. With more than
// one file, a journal written first lets recoverCommits() finish the renames
// after a crash between them. Destroyed before complete(), it removes what
// it wrote and leaves the table as it was.
class FileCommit {
public:
    using Writer = std::function<void(const std::vector<std::filesystem::path>& targets)>;

    // Calls write with one new path per file and flushes what it wrote.
    // Throws Error starting with `doing` when anything fails.
    FileCommit(std::vector<std::filesystem::path> files, const Writer& write, std::string doing);
    ~FileCommit();
    FileCommit(const FileCommit&) = delete;
    FileCommit& operator=(const FileCommit&) = delete;

    void complete();

private:
    void writeJournal();
    void removeLeftovers() noexcept;

    std::vector<std::filesystem::path> files_;
    std::vector<std::filesystem::path> targets_;
    std::filesystem::path journal_;
    std::string doing_;
    FileDescriptor directory_; // share-locked for the life of the commit, against recovery
    bool completed_ = false;
};

// The hidden name beside file under which its new version is written.
std::filesystem::path newVersionPath(const std::filesystem::path& file);

// Finishes the commits in directory that a crash interrupted after their
// journal was written, and removes new versions that no commit will use.
// Skipped while another connection is committing in the directory. Throws
// Error naming the journal when a rename it needs fails.
void recoverCommits(const std::filesystem::path& directory);

} // namespace engine::files
