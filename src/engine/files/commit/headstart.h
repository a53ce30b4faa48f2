#pragma once

#include "engine/files/commit/filecommit.h"
#include "engine/files/mapping/mappedfile.h"
#include "engine/posix/filedescriptor.h"
#include "engine/posix/filewriter.h"
#include "engine/posix/newversion.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace engine::files {

// A new version of a table's file begun while the statement that changes
// it still runs: a thread copies the file as it is, from its start, beside
// it, so that the commit only cuts the copy where the first change falls
// and writes on from there. It holds the folder's lock while its hidden
// file exists; destroyed before it was taken, it stops the copy and removes
// the file.
class HeadStart {
public:
    // Files smaller than this are copied at the commit alone.
    static constexpr std::uint64_t smallestFile = 4 << 20;

    // Starts copying file when it is still the version of stamp. Null when
    // it cannot start: the copy only gains time, so whatever fails here is
    // left for the commit to meet and report.
    static std::unique_ptr<HeadStart> start(const std::filesystem::path& file, const FileStamp& stamp,
                                            const std::string& doing);
    HeadStart(const HeadStart&) = delete;
    HeadStart& operator=(const HeadStart&) = delete;

    struct Taken {
        posix::NewVersion version;
        posix::FileWriter writer; // holding the first bytes of the file
    };
    // Stops the copy and hands over what it wrote; none when it failed.
    std::optional<Taken> take();

private:
    HeadStart(const std::filesystem::path& file, FileDescriptor source, std::uint64_t size,
              const std::string& doing);
    void copy(const std::stop_token& stop);

    FolderLock folder_;
    posix::NewVersion version_;
    FileDescriptor source_;
    std::uint64_t size_;
    std::optional<posix::FileWriter> writer_;
    bool failed_ = false;   // read once the copier has ended
    std::jthread copier_;   // last: started once the rest is made, stopped first
};

} // namespace engine::files
