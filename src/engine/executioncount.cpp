#include "engine/executioncount.h"

#include <atomic>

namespace engine {

namespace {

std::atomic<std::uint64_t> executions{0};

} // namespace

void countExecution()
{
    executions.fetch_add(1, std::memory_order_relaxed);
}

} // namespace engine

// Declared for the tests in engine/testseam/testseam.h, which this file does
// not include: the seam sits above the engine and nothing of it reaches down.
namespace engine::testseam {

std::uint64_t executionCount()
{
    return executions.load(std::memory_order_relaxed);
}

} // namespace engine::testseam
