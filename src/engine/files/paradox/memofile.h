#pragma once

#include "engine/posix/filereader.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace engine::files::paradox {

// The memo file (.mb) of a Paradox table, which holds the memo and BLOb
// values too long for their field's leader in the record. Opened on first
// use; every reference is checked against the file before it is followed.
class MemoFile {
public:
    // path is empty when the table has no memo file.
    explicit MemoFile(std::filesystem::path path);

    // Appends the size bytes of the blob that a field's reference names to
    // out. Returns an empty string, or what is wrong ("'orders.mb' has no
    // blob block at offset 8192").
    std::string read(std::uint32_t reference, std::uint32_t size, std::string& out);

private:
    std::string readSingle(std::uint64_t offset, std::uint32_t size, std::string& out);
    std::string readSuballocated(std::uint64_t offset, unsigned index, std::uint32_t size,
                                 std::string& out);
    std::string name() const;

    std::filesystem::path path_;
    std::unique_ptr<posix::FileReader> file_;
};

} // namespace engine::files::paradox
