#pragma once

#include "engine/filedescriptor.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace engine::files::paradox {

// A file opened for reading only, owned as a file descriptor and read at
// explicit offsets, so that readers never move a shared position.
class ReadOnlyFile {
public:
    // Throws Error naming the file when it cannot be opened.
    explicit ReadOnlyFile(const std::filesystem::path& path);

    // The file's size when it was opened.
    std::uint64_t size() const { return size_; }

    // Reads exactly n bytes at offset into buffer; false when the file ends
    // before them or the read fails.
    bool readAt(std::uint64_t offset, std::size_t n, void* buffer) const;

private:
    FileDescriptor fd_;
    std::uint64_t size_ = 0;
};

} // namespace engine::files::paradox
