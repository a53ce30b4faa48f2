#pragma once

#include "engine/posix/filedescriptor.h"

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace engine::files {

// An exclusive lock (flock) on each file of one table, taken in the order
// given, on the very file that each path names once the lock is held. Every
// commit of a table holds it from the check that the files are unchanged to
// the last rename, so two connections or programs never write one table at
// once. Only regular files of one name are locked: a symbolic or hard
// link is refused.
class TableLock {
public:
    struct LockedFile {
        std::filesystem::path path;
        FileDescriptor fd;
        struct stat status {}; // when locked
    };

    // Waits up to the timeout for another writer to finish. Throws Error
    // starting with doing.
    TableLock(const std::vector<std::filesystem::path>& files, const std::string& doing);

    const std::vector<LockedFile>& files() const { return files_; }

private:
    std::vector<LockedFile> files_;
};

} // namespace engine::files
