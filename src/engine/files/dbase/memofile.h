#pragma once

#include "engine/posix/filereader.h"
#include "engine/posix/filewriter.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace engine::files::dbase {

// The layouts of memo files: dBase III .dbt (values end at 0x1A), dBase IV
// .dbt (each value has a length header) and FoxPro .fpt (big-endian header
// and value headers).
enum class MemoFormat { Dbase3, Dbase4, FoxPro };

// A memo file opened for reading values by block number.
class MemoFile {
public:
    MemoFile(const std::filesystem::path& path, MemoFormat format); // reads the header

    MemoFormat format() const { return format_; }
    std::uint32_t blockSize() const { return blockSize_; }
    const posix::FileReader& file() const { return file_; }
    const std::string& fileName() const { return fileName_; }

    // Replaces out with the bytes of the value at block. Throws Error naming
    // the memo file and the block when the block is not a value's.
    void read(std::uint64_t block, std::string& out) const;
    // The size of the value at block, from its header where it has one.
    // Throws Error as read() does.
    std::uint64_t sizeOf(std::uint64_t block) const;
    // Whether the value at block is a FoxPro picture (binary) value.
    bool binary(std::uint64_t block) const;
    // The blocks that a value of size bytes takes, as MemoWriter writes it.
    std::uint64_t blocksOf(std::uint64_t size) const;

private:
    [[noreturn]] void fail(std::uint64_t block, const std::string& what) const;
    [[noreturn]] void tooLong(std::uint64_t block) const;
    void readDbase3(std::uint64_t block, std::uint64_t offset, std::string& out) const;

    posix::FileReader file_;
    std::string fileName_;
    MemoFormat format_;
    std::uint64_t size_ = 0;
    std::uint32_t blockSize_ = 512;
};

// Writes a new memo file: a copy of an existing one (or of its header
// alone, for a file that is compacted: its live values are appended then),
// then new values appended in fresh blocks, and the header's next free block
// updated.
class MemoWriter {
public:
    enum class Start { Copy, HeaderOnly };
    MemoWriter(const MemoFile& old, posix::FileWriter& target, Start start = Start::Copy);

    // Appends one value; returns its block number.
    std::uint64_t append(std::string_view bytes, bool binary);
    // Sets the header's next free block.
    void finish();

private:
    void pad();

    MemoFormat format_;
    std::uint32_t blockSize_;
    posix::FileWriter& out_;
};

} // namespace engine::files::dbase
