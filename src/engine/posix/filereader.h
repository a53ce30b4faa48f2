#pragma once

#include "engine/posix/filedescriptor.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace engine::posix {

// A file read at explicit offsets (pread), so that readers never share a
// position. Failures throw Error "cannot <verb> <name>: <reason>", where the
// name is the file's quoted file name unless the owner gives another.
class FileReader {
public:
    enum class Kind { Any, RegularOnly };

    // Opens path read-only without waiting for a writer (a FIFO would block
    // the open for ever). RegularOnly refuses anything but a regular file.
    static FileReader open(const std::filesystem::path& path, Kind kind = Kind::Any);
    // Reads through fd; name is how messages call the file.
    FileReader(files::FileDescriptor fd, std::string name);
    // Reads through fd, which its owner keeps open for the reader's life.
    static FileReader borrowing(int fd, std::string name);

    int descriptor() const { return fd_; }
    const std::string& name() const { return name_; }
    // The file's size now.
    std::uint64_t size() const;

    // Reads up to n bytes at offset into `into`, retrying interrupted and
    // short reads; fewer only where the file ends.
    std::size_t readAt(std::uint64_t offset, void* into, std::size_t n) const;
    // Whether all n bytes at offset were there to read.
    bool readFully(std::uint64_t offset, void* into, std::size_t n) const
    {
        return readAt(offset, into, n) == n;
    }

private:
    [[noreturn]] void fail(const char* verb) const;

    files::FileDescriptor owned_;
    int fd_;
    std::string name_;
};

// How messages name a file: its file name, quoted.
std::string quotedFileName(const std::filesystem::path& path);

} // namespace engine::posix
