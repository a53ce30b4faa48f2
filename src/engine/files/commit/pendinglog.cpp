/*
 * Keeps one run of bytes that is addressed by offset, wherever the bytes lie. Until the budget is
 * passed they are all in memory_; after that the spill file holds the first part and unwritten_
 * the rest. Reads from the file go through window_, so a returned view is good only until the next
 * call that changes the buffer behind it.
 */
#include "engine/files/commit/pendinglog.h"

#include <algorithm>

namespace engine::files {

namespace {

// Reads and writes of the temporary file go in pieces of this size.
constexpr std::size_t chunk = 1 << 20;

} // namespace

std::uint64_t PendingLog::append(std::string_view bytes)
{
    const std::uint64_t at = end_;
    if (!spill_ && memory_.size() + bytes.size() > budget_)
        spill();
    if (spill_) {
        unwritten_.append(bytes);
        if (unwritten_.size() >= chunk)
            flush();
    } else {
        memory_.append(bytes);
    }
    end_ += bytes.size();
    return at;
}

void PendingLog::spill()
{
    spill_ = std::make_unique<SpillFile>();
    spill_->append(memory_.data(), memory_.size());
    memory_ = std::string();
}

void PendingLog::flush() const
{
    if (unwritten_.empty())
        return;
    spill_->append(unwritten_.data(), unwritten_.size());
    unwritten_.clear();
}

std::string_view PendingLog::read(std::uint64_t offset, std::size_t size) const
{
    if (!spill_)
        return std::string_view(memory_).substr(static_cast<std::size_t>(offset), size);
    // The bytes in unwritten_ follow the file's end, so a range that reaches past it must be
    // written out first.
    if (offset + size > spill_->size())
        flush();
    if (offset < windowAt_ || offset + size > windowAt_ + window_.size()) {
        // Reads ahead up to a chunk, but not past the file's end: at offset 3,000,000 of 3,500,000
        // bytes a small read loads 500,000. A larger request is read whole.
        const std::size_t length = static_cast<std::size_t>(
            std::max<std::uint64_t>(size, std::min<std::uint64_t>(chunk, spill_->size() - offset)));
        const std::vector<char> bytes = spill_->read({offset, length});
        window_.assign(bytes.data(), bytes.size());
        windowAt_ = offset;
    }
    return std::string_view(window_).substr(static_cast<std::size_t>(offset - windowAt_), size);
}

void PendingLog::truncate(std::uint64_t offset)
{
    if (offset >= end_)
        return;
    end_ = offset;
    if (!spill_) {
        memory_.resize(static_cast<std::size_t>(offset));
        return;
    }
    flush();
    spill_->truncate(offset);
    // Later appends put other bytes at the offsets cut off, which the window would otherwise still
    // show as they were.
    window_.clear();
    windowAt_ = 0;
}

void PendingLog::clear()
{
    end_ = 0;
    memory_ = std::string();
    spill_.reset();
    unwritten_ = std::string();
    window_ = std::string();
    windowAt_ = 0;
}

} // namespace engine::files
