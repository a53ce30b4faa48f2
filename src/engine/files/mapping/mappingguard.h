#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace engine::files {

// One guarded range, as the signal handler sees it.
struct GuardSlot {
    std::atomic<int> state{0}; // free, claimed or live
    std::atomic<std::uintptr_t> begin{0};
    std::atomic<std::size_t> size{0};
    std::atomic<bool> damaged{false};
};

// Keeps the process alive when another program shortens a file that is
// mapped read-only here: touching a page that the file no longer backs
// raises SIGBUS, and while a guard covers the range a process-wide handler
// maps zero pages over the rest of the range instead, so the read goes on,
// and marks the guard damaged. Whoever reads the range checks damaged() and
// fails instead of trusting what it read. Faults outside every guarded range
// go to the handler that was installed before.
class MappingGuard {
public:
    MappingGuard() = default;
    // Covers [begin, begin + size), a mapping whose start is page-aligned.
    // Installs the handler on first use.
    MappingGuard(const void* begin, std::size_t size);
    ~MappingGuard();
    MappingGuard(MappingGuard&& other) noexcept;
    MappingGuard& operator=(MappingGuard&& other) noexcept;
    MappingGuard(const MappingGuard&) = delete;
    MappingGuard& operator=(const MappingGuard&) = delete;

    // Whether a page of the range was lost since the guard began. Cheap
    // enough to ask for every record.
    bool damaged() const
    {
        // Keeps the compiler from moving reads of the range past this check.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        return slot_ && slot_->damaged.load(std::memory_order_relaxed);
    }

    // Stops covering the range; the mapping must still exist until then.
    void release() noexcept;

private:
    GuardSlot* slot_ = nullptr;
};

} // namespace engine::files
