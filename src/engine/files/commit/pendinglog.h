#pragma once

#include "engine/results/spillfile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace engine::files {

// Bytes appended one after another and read back by offset: in memory up to
// a budget, beyond it in an unnamed temporary file (SpillFile), which goes
// away with the log, also when the program crashes.
class PendingLog {
public:
    explicit PendingLog(std::size_t memoryBudget) : budget_(memoryBudget) {}

    std::uint64_t size() const { return end_; }
    bool spilled() const { return spill_ != nullptr; }

    // Appends bytes; returns their offset.
    std::uint64_t append(std::string_view bytes);
    // The size bytes at offset, which must lie within size().
    std::string_view read(std::uint64_t offset, std::size_t size) const;
    // Forgets the bytes from offset on.
    void truncate(std::uint64_t offset);
    void clear();

private:
    void spill();
    void flush() const;

    std::size_t budget_;
    std::uint64_t end_ = 0;
    std::string memory_;           // all bytes while not spilled
    std::unique_ptr<SpillFile> spill_;
    mutable std::string unwritten_; // bytes after the spill file's end
    mutable std::string window_;    // bytes read from the spill file, from windowAt_
    mutable std::uint64_t windowAt_ = 0;
};

} // namespace engine::files
