#include "engine/interruptflag.h"

namespace engine {

namespace {

thread_local const InterruptFlag* current = nullptr;

} // namespace

InterruptScope::InterruptScope(const InterruptFlag& flag) : previous_(current)
{
    current = &flag;
}

InterruptScope::~InterruptScope()
{
    current = previous_;
}

void throwIfInterrupted()
{
    if (current && current->raised())
        throw Interrupted();
}

} // namespace engine
