#pragma once

#include <cstddef>
#include <cstring>
#include <memory>

namespace engine {

// Growable byte storage whose append is a bounds check and a pointer bump,
// so filling it value by value costs no call per value. Storage beyond the
// used bytes is left untouched, so it costs no resident memory until
// written. Clearing keeps the storage for reuse.
class ByteBuffer {
public:
    ByteBuffer() = default;
    ByteBuffer(const ByteBuffer& other) { assign(other.data(), other.size()); }
    ByteBuffer& operator=(const ByteBuffer& other)
    {
        if (this != &other)
            assign(other.data(), other.size());
        return *this;
    }
    ByteBuffer(ByteBuffer&&) noexcept = default;
    ByteBuffer& operator=(ByteBuffer&&) noexcept = default;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const char* data() const { return storage_.get(); }
    char operator[](std::size_t i) const { return storage_[i]; }

    // Extends the used bytes by n and returns where they start.
    char* grow(std::size_t n)
    {
        if (capacity_ - size_ < n)
            reallocate(size_ + n);
        char* at = storage_.get() + size_;
        size_ += n;
        return at;
    }

    void reserve(std::size_t n)
    {
        if (n > capacity_)
            reallocate(n);
    }
    void clear() { size_ = 0; }
    void assign(const char* bytes, std::size_t n)
    {
        size_ = 0;
        if (n)
            std::memcpy(grow(n), bytes, n);
    }

private:
    void reallocate(std::size_t needed)
    {
        std::size_t capacity = capacity_ < 4096 ? 4096 : capacity_ * 2;
        while (capacity < needed)
            capacity *= 2;
        std::unique_ptr<char[]> larger(new char[capacity]);
        if (size_)
            std::memcpy(larger.get(), storage_.get(), size_);
        storage_ = std::move(larger);
        capacity_ = capacity;
    }

    std::unique_ptr<char[]> storage_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

} // namespace engine
