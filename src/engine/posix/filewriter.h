#pragma once

#include "engine/posix/filedescriptor.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace engine::posix {

// Writes one file: appended bytes through a large buffer, or bytes at an
// explicit offset, retrying interrupted and short writes. Failures throw
// Error "<doing>cannot write <name>: <reason>".
class FileWriter {
public:
    // Creates path, which must not exist yet; named by its file name.
    static FileWriter create(const std::filesystem::path& path, std::string doing = {});
    // Writes through fd; name is how messages call the file.
    FileWriter(files::FileDescriptor fd, std::string name, std::string doing = {});

    int descriptor() const { return fd_.get(); }

    void append(std::string_view bytes);
    void append(char byte) { append(std::string_view(&byte, 1)); }
    // Appends `bytes`, which are [offset, offset + size) of the file open as
    // fd, copying them in the kernel where it can (never when fd is -1).
    void copy(int fd, std::uint64_t offset, std::string_view bytes);
    // Bytes appended so far.
    std::uint64_t written() const { return position_ + buffer_.size(); }
    // The last byte appended, or 0 before any.
    char lastByte() const { return last_; }

    // Writes bytes at offset now, after what is buffered; offset may be
    // inside what was appended (a header field) or anywhere else.
    void writeAt(std::uint64_t offset, std::string_view bytes);
    // Writes what is buffered and flushes the file to disk.
    void sync();
    // Writes what is buffered and closes the file, reporting a failure that
    // only closing reveals.
    void finish();

private:
    void flushBuffer();
    void put(std::uint64_t offset, std::string_view bytes);
    [[noreturn]] void fail(int error) const;

    files::FileDescriptor fd_;
    std::string name_;
    std::string doing_;
    std::string buffer_;
    std::uint64_t position_ = 0; // where the buffer goes
    char last_ = 0;
};

} // namespace engine::posix
