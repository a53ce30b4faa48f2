#pragma once

#include <cstdint>

namespace engine {

// Drivers call this each time they run a statement.
void countExecution();

// How many times any driver has run a statement in this process.
std::uint64_t executionCount();

} // namespace engine
