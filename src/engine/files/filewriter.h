#pragma once

#include "engine/filedescriptor.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace engine::files {

// Writes a new file from the start, buffered. The file must not exist yet.
// Every failure throws Error starting with `doing` and naming the file.
class FileWriter {
public:
    FileWriter(const std::filesystem::path& path, std::string doing);

    void write(std::string_view bytes);
    // Writes `bytes`, which are [offset, offset + size) of the file open as
    // fd, copying them in the kernel where it can (never when fd is -1).
    void copy(int fd, std::size_t offset, std::string_view bytes);
    // The last byte written, or 0 before any.
    char lastByte() const { return last_; }
    // Writes what is buffered and closes the file.
    void finish();

private:
    void flushBuffer();
    void writeAll(std::string_view bytes);
    [[noreturn]] void fail(int error) const;

    std::filesystem::path path_;
    std::string doing_;
    FileDescriptor fd_;
    std::string buffer_;
    char last_ = 0;
};

} // namespace engine::files
