#pragma once

namespace engine {

// Drivers call this each time they run a statement; engine::executionCount()
// reads the total.
void countExecution();

} // namespace engine
