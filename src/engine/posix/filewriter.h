#pragma once

#include "engine/posix/filedescriptor.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace engine::posix {

// Writes one file: appended bytes through a large buffer, ranges of another
// file copied in the kernel, or bytes at an explicit offset, retrying
// interrupted and short writes. Failures throw Error "<doing>cannot write
// <name>: <reason>".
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
    // fd: a long run copied in the kernel where it can (never when fd is
    // -1), the rest from memory.
    void copy(int fd, std::uint64_t offset, std::string_view bytes);
    // Appends up to length bytes of the file open as fd from offset: a long
    // run copied in the kernel (copy_file_range) where the file systems
    // allow it, else read through the buffer. Returns how many: fewer only
    // where that file ends.
    std::uint64_t copyFrom(int fd, std::uint64_t offset, std::uint64_t length);
    // From now on each few megabytes written go to the disk at once, in the
    // background, so that sync() waits for the last of them only; for a
    // file that is to be synced.
    void startWritesEarly() { early_ = true; }
    // Sets aside disk space for about size bytes at once, where the file
    // system can (fewer, larger pieces to find than block by block as the
    // bytes come); what is left past the end goes back at sync().
    void reserve(std::uint64_t size);
    // Bytes appended so far.
    std::uint64_t written() const { return position_ + buffer_.size(); }
    // The last byte appended, or 0 before any (or where a copied one could
    // not be read back).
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
    void advance(std::uint64_t bytes);
    std::uint64_t copyInKernel(int fd, std::uint64_t offset, std::uint64_t length);
    std::uint64_t readAppend(int fd, std::uint64_t offset, std::uint64_t length);
    [[noreturn]] void failCopy(int error) const;
    [[noreturn]] void fail(int error) const;

    files::FileDescriptor fd_;
    std::string name_;
    std::string doing_;
    std::string buffer_;
    std::uint64_t position_ = 0; // where the buffer goes
    std::uint64_t started_ = 0;  // written up to here and on its way to the disk
    std::uint64_t reserved_ = 0;
    bool early_ = false;
    bool kernelCopies_ = true; // until copy_file_range refuses these files
    char last_ = 0;
};

} // namespace engine::posix
