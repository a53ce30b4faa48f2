#pragma once

#include "engine/posix/filedescriptor.h"
#include "engine/files/commit/tablelock.h"
#include "engine/posix/filewriter.h"
#include "engine/posix/newversion.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace engine::files {


// A shared lock (flock) on a folder, which every writer of its files holds
// while it has new versions or new files under hidden names there, so that
// recoverCommits(), which needs it exclusively, never removes one in progress.
class FolderLock {
public:
    FolderLock(const std::filesystem::path& directory, const std::string& doing);

    const std::filesystem::path& path() const { return path_; }
    int descriptor() const { return fd_.get(); }

private:
    std::filesystem::path path_;
    FileDescriptor fd_;
};

// The new versions of the files of one table, written and flushed beside
// them, for installCommits() to put in place. Holds the table's lock for its
// whole life, and the folder's lock. Destroyed before they were handed to a
// journal, it removes what it wrote and leaves the table as it was.
class FileCommit {
public:
    using Writer = std::function<void(std::vector<posix::FileWriter>& targets)>;

    // Calls write with one writer per locked file, in their order, then
    // gives each new version its old file's mode and (where the process may
    // set them) owner and group, and flushes it to disk. Throws Error
    // starting with `doing` when anything fails.
    FileCommit(TableLock lock, const Writer& write, std::string doing);

    std::vector<posix::NewVersion>& versions() { return versions_; }
    const std::vector<posix::NewVersion>& versions() const { return versions_; }
    const std::string& doing() const { return doing_; }
    const std::filesystem::path& directory() const { return folder_.path(); }
    int directoryDescriptor() const { return folder_.descriptor(); }
    // What is left of the new versions belongs to a journal now.
    void handOver();

private:
    TableLock lock_;
    std::string doing_;
    FolderLock folder_;
    std::vector<posix::NewVersion> versions_;
};

} // namespace engine::files
