#pragma once

#include "engine/files/paradox/blockchain.h"
#include "engine/files/paradox/paradoxheader.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace engine::files::paradox {

// What of a table file has been checked: its header and the heads of the
// blocks of its chain. Readable as a stdio stream of the file's size that
// holds those bytes where the file has them and zeros everywhere else, so a
// library given the stream reads nothing that was not checked.
class CheckedImage {
public:
    CheckedImage(std::string headerBytes, const ParadoxHeader& header,
                 const std::vector<DataBlock>& chain);
    CheckedImage(const CheckedImage&) = delete;
    CheckedImage& operator=(const CheckedImage&) = delete;

    // A new read-only stream over the image; null when none can be made. The
    // caller closes it, before the image goes.
    std::FILE* openStream();

private:
    static ssize_t read(void* self, char* buffer, std::size_t size);
    static int seek(void* self, off64_t* offset, int whence);
    void copy(std::uint64_t at, char* buffer, std::size_t size) const;

    std::string header_;                       // the header's bytes
    std::uint64_t blockSize_;
    std::vector<unsigned char> heads_;         // 6 bytes per block number from 1
    std::uint64_t size_;
    std::uint64_t position_ = 0;
};

} // namespace engine::files::paradox
