#pragma once

#include <cstdint>

namespace engine {

// Drivers call this each time they run a statement.
void countExecution();

// (Tests read the count: testseam::executionCount().)

} // namespace engine
