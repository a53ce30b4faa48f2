#pragma once

#include "engine/files/mapping/mappingguard.h"

#include <cstddef>
#include <filesystem>
#include <string_view>

#include <sys/types.h>

namespace engine::files {

// Size, modification time and identity of a file, to tell whether another
// program changed or replaced it since it was read.
struct FileStamp {
    off_t size = -1;
    long long mtimeNs = 0;
    ino_t inode = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of path now; throws Error naming the file when it cannot be had.
FileStamp stampOf(const std::filesystem::path& path);

// The whole content of one file, mapped read-only for the life of the
// object. An empty file maps to an empty view. When another program
// shortens the file meanwhile, the pages it lost read as zeros and
// damaged() tells so; the process does not die of it.
class MappedFile {
public:
    // Throws Error naming the file when it cannot be opened or mapped.
    explicit MappedFile(const std::filesystem::path& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::string_view bytes() const { return {data_, size_}; }
    const FileStamp& stamp() const { return stamp_; }
    // Whether part of the file was lost while mapped, so bytes() is not
    // what the file held. Checking it is cheap.
    bool damaged() const { return guard_.damaged(); }
private:
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    FileStamp stamp_;
    MappingGuard guard_;
};

} // namespace engine::files
