#pragma once

#include "engine/filedescriptor.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace engine::files::dbase {

// An open file descriptor, closed on destruction. Failures throw Error
// naming the file.
class PosixFile {
public:
    // Opens an existing file for reading.
    static PosixFile openForReading(const std::filesystem::path& path);
    // Creates a new file (or empties an existing one) for writing.
    static PosixFile create(const std::filesystem::path& path);


    const std::filesystem::path& path() const { return path_; }
    std::uint64_t size() const;

    // Reads up to n bytes at offset; fewer only where the file ends.
    std::size_t readAt(std::uint64_t offset, char* into, std::size_t n) const;
    // Writes all of bytes at offset.
    void writeAt(std::uint64_t offset, std::string_view bytes);
    // Closes the file, reporting a failure that only closing reveals.
    void close();

private:
    PosixFile(int fd, std::filesystem::path path);
    [[noreturn]] void fail(const char* what) const;

    FileDescriptor fd_;
    std::filesystem::path path_;
};

// Writes a new file sequentially through a large buffer.
class FileWriter {
public:
    explicit FileWriter(const std::filesystem::path& path);

    void append(std::string_view bytes);
    void append(char byte) { append(std::string_view(&byte, 1)); }
    std::uint64_t written() const { return position_ + buffer_.size(); }
    // Writes bytes at an offset already written (a header field), after
    // everything appended so far.
    void overwriteAt(std::uint64_t offset, std::string_view bytes);
    // Writes what is buffered and closes the file.
    void finish();

private:
    void flushBuffer();

    PosixFile file_;
    std::string buffer_;
    std::uint64_t position_ = 0;
};

} // namespace engine::files::dbase
