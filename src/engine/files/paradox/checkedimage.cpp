#include "engine/files/paradox/checkedimage.h"

#include <algorithm>
#include <cstring>

namespace engine::files::paradox {

namespace {

constexpr std::uint64_t headSize = 6;

} // namespace

CheckedImage::CheckedImage(std::string headerBytes, const ParadoxHeader& header,
                           const std::vector<DataBlock>& chain)
    : header_(std::move(headerBytes)), blockSize_(static_cast<std::uint64_t>(header.blockSize)),
      heads_(static_cast<std::size_t>(header.fileBlocks) * headSize, 0),
      size_(header_.size() + static_cast<std::uint64_t>(header.fileBlocks) * blockSize_)
{
    for (const DataBlock& b : chain)
        std::copy(b.head.begin(), b.head.end(),
                  heads_.begin() + static_cast<std::ptrdiff_t>((b.number - 1) * headSize));
}

std::FILE* CheckedImage::openStream()
{
    position_ = 0;
    const cookie_io_functions_t functions{&CheckedImage::read, nullptr, &CheckedImage::seek,
                                          nullptr};
    return fopencookie(this, "rb", functions);
}

// Copies size bytes of the image from at, which lie inside it.
void CheckedImage::copy(std::uint64_t at, char* buffer, std::size_t size) const
{
    while (size > 0) {
        std::size_t n = 0;
        if (at < header_.size()) {
            n = static_cast<std::size_t>(std::min<std::uint64_t>(size, header_.size() - at));
            std::memcpy(buffer, header_.data() + at, n);
        } else {
            const std::uint64_t block = (at - header_.size()) / blockSize_;
            const std::uint64_t within = (at - header_.size()) % blockSize_;
            if (within < headSize) {
                n = static_cast<std::size_t>(std::min<std::uint64_t>(size, headSize - within));
                std::memcpy(buffer, heads_.data() + block * headSize + within, n);
            } else {
                n = static_cast<std::size_t>(std::min<std::uint64_t>(size, blockSize_ - within));
                std::memset(buffer, 0, n);
            }
        }
        buffer += n;
        at += n;
        size -= n;
    }
}

ssize_t CheckedImage::read(void* self, char* buffer, std::size_t size)
{
    auto& image = *static_cast<CheckedImage*>(self);
    const std::uint64_t left = image.size_ - std::min(image.position_, image.size_);
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(size, left));
    image.copy(image.position_, buffer, n);
    image.position_ += n;
    return static_cast<ssize_t>(n);
}

int CheckedImage::seek(void* self, off64_t* offset, int whence)
{
    auto& image = *static_cast<CheckedImage*>(self);
    const auto base = static_cast<off64_t>(whence == SEEK_SET   ? 0
                                           : whence == SEEK_CUR ? image.position_
                                                                : image.size_);
    const off64_t target = base + *offset;
    if (target < 0)
        return -1;
    image.position_ = static_cast<std::uint64_t>(target);
    *offset = target;
    return 0;
}

} // namespace engine::files::paradox
