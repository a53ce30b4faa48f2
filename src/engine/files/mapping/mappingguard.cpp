#include "engine/files/mapping/mappingguard.h"

#include "engine/error.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace engine::files {

namespace {

constexpr int slotFree = 0;
constexpr int slotClaimed = 1;
constexpr int slotLive = 2;
constexpr std::size_t slotsPerBlock = 64;

// Slots live in blocks that are never freed, so the handler can walk them
// at any moment without a lock; only claiming a slot takes one.
struct SlotBlock {
    GuardSlot slots[slotsPerBlock];
    std::atomic<SlotBlock*> next{nullptr};
};

SlotBlock firstBlock;
std::mutex claiming;
struct sigaction previous {};
std::uintptr_t pageSize = 4096;

// Hands a fault that is not ours to the disposition from before ours.
void forward(int signal, siginfo_t* info, void* context)
{
    if (previous.sa_handler == SIG_DFL || previous.sa_handler == SIG_IGN) {
        // Returning re-runs the faulting access, which then takes the default action.
        ::sigaction(signal, &previous, nullptr);
        return;
    }
    if (previous.sa_flags & SA_SIGINFO)
        previous.sa_sigaction(signal, info, context);
    else
        previous.sa_handler(signal);
}

// Zero pages over the faulting page and the rest of its guarded range;
// false when the address is in no guarded range.
bool coverWithZeros(std::uintptr_t address)
{
    for (SlotBlock* block = &firstBlock; block; block = block->next.load(std::memory_order_acquire))
        for (GuardSlot& slot : block->slots) {
            if (slot.state.load(std::memory_order_acquire) != slotLive)
                continue;
            const std::uintptr_t begin = slot.begin.load(std::memory_order_relaxed);
            const std::size_t size = slot.size.load(std::memory_order_relaxed);
            if (address < begin || address - begin >= size)
                continue;
            const std::uintptr_t page = address & ~(pageSize - 1);
            const std::uintptr_t end = (begin + size + pageSize - 1) & ~(pageSize - 1);
            void* zeros = ::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ,
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0);
            if (zeros == MAP_FAILED)
                return false;
            slot.damaged.store(true, std::memory_order_relaxed);
            return true;
        }
    return false;
}

void onBusError(int signal, siginfo_t* info, void* context)
{
    const int savedErrno = errno;
    if (!coverWithZeros(reinterpret_cast<std::uintptr_t>(info->si_addr)))
        forward(signal, info, context);
    errno = savedErrno;
}

void installHandler()
{
    pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = &onBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGBUS, &action, &previous) != 0)
        throw Error(std::string("cannot guard mapped files against being shortened: ")
                    + std::strerror(errno));
}

GuardSlot& claimSlot()
{
    const std::lock_guard lock(claiming);
    SlotBlock* block = &firstBlock;
    for (;;) {
        for (GuardSlot& slot : block->slots)
            if (slot.state.load(std::memory_order_relaxed) == slotFree) {
                slot.state.store(slotClaimed, std::memory_order_relaxed);
                return slot;
            }
        SlotBlock* next = block->next.load(std::memory_order_relaxed);
        if (!next) {
            next = new SlotBlock;
            block->next.store(next, std::memory_order_release);
        }
        block = next;
    }
}

} // namespace

MappingGuard::MappingGuard(const void* begin, std::size_t size)
{
    static std::once_flag installed;
    std::call_once(installed, installHandler);
    GuardSlot& slot = claimSlot();
    slot.begin.store(reinterpret_cast<std::uintptr_t>(begin), std::memory_order_relaxed);
    slot.size.store(size, std::memory_order_relaxed);
    slot.damaged.store(false, std::memory_order_relaxed);
    slot.state.store(slotLive, std::memory_order_release);
    slot_ = &slot;
}

MappingGuard::~MappingGuard()
{
    release();
}

MappingGuard::MappingGuard(MappingGuard&& other) noexcept : slot_(other.slot_)
{
    other.slot_ = nullptr;
}

MappingGuard& MappingGuard::operator=(MappingGuard&& other) noexcept
{
    if (this != &other) {
        release();
        slot_ = other.slot_;
        other.slot_ = nullptr;
    }
    return *this;
}

void MappingGuard::release() noexcept
{
    if (slot_)
        slot_->state.store(slotFree, std::memory_order_release);
    slot_ = nullptr;
}

} // namespace engine::files
