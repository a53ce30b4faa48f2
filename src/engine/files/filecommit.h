#pragma once

#include "engine/filedescriptor.h"
#include "engine/files/tablelock.h"
#include "engine/posix/filewriter.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace engine::files {

// The new versions of the files of one table, written and flushed beside
// them under unique hidden names, for installCommits() to put in place.
// Holds the table's lock for its whole life, and a shared lock on the
// directory against recoverCommits(). Destroyed before it was installed, it
// removes what it wrote and leaves the table as it was.
class FileCommit {
public:
    using Writer = std::function<void(std::vector<posix::FileWriter>& targets)>;

    // One new version of one file: where it was written, what it replaces.
    struct Replacement {
        std::filesystem::path newVersion;
        std::filesystem::path file;
        dev_t device = 0;
        ino_t inode = 0; // of the new version, checked before it is renamed
    };

    // Calls write with one writer per locked file, in their order, then
    // gives each new version its old file's mode and (where the process may
    // set them) owner and group, and flushes it to disk. Throws Error
    // starting with `doing` when anything fails.
    FileCommit(TableLock lock, const Writer& write, std::string doing);
    ~FileCommit();
    FileCommit(const FileCommit&) = delete;
    FileCommit& operator=(const FileCommit&) = delete;

    const std::vector<Replacement>& replacements() const { return replacements_; }
    const std::string& doing() const { return doing_; }
    const std::filesystem::path& directory() const { return directoryPath_; }
    int directoryDescriptor() const { return directory_.get(); }
    // The renames have begun: what is left belongs to the journal now.
    void markInstalled() { installed_ = true; }

private:
    void removeNewVersions() noexcept;

    TableLock lock_;
    std::string doing_;
    std::filesystem::path directoryPath_;
    FileDescriptor directory_;
    std::vector<Replacement> replacements_;
    bool installed_ = false;
};

} // namespace engine::files
