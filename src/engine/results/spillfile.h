#pragma once

#include "engine/posix/filereader.h"
#include "engine/posix/filewriter.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// An anonymous temporary file that only this process can reach: it has no
// name in the file system (O_TMPFILE, or a name removed at once), so it goes
// away when it is closed, also when the program crashes. Data is appended
// and read back by offset.
class SpillFile {
public:
    struct Extent {
        std::uint64_t offset = 0;
        std::size_t size = 0;
    };

    // Opens the file in directory (the system's temporary directory when empty).
    explicit SpillFile(std::string directory = {});
    SpillFile(const SpillFile&) = delete;
    SpillFile& operator=(const SpillFile&) = delete;

    Extent append(const char* data, std::size_t size);
    // Appends the parts one after another, as one extent.
    Extent append(std::initializer_list<std::string_view> parts);
    std::vector<char> read(Extent extent) const;

    // Bytes written so far.
    std::uint64_t size() const { return end_; }
    // Forgets the bytes from size on; later appends write over them.
    void truncate(std::uint64_t size) { end_ = std::min(end_, size); }

    static std::string systemTempDirectory();

private:
    std::string directory_;
    engine::posix::FileWriter writer_;
    engine::posix::FileReader reader_;
    std::uint64_t end_ = 0;
};
