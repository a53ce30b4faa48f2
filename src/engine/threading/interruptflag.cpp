#include "engine/threading/interruptflag.h"

namespace engine {

namespace {

thread_local const std::atomic<bool>* current = nullptr;

} // namespace

InterruptScope::InterruptScope(const std::atomic<bool>& flag) : previous_(current)
{
    current = &flag;
}

InterruptScope::~InterruptScope()
{
    current = previous_;
}

void throwIfInterrupted()
{
    if (current && current->load(std::memory_order_relaxed))
        throw Interrupted();
}

const std::atomic<bool>* currentInterruptFlag()
{
    return current;
}

} // namespace engine
