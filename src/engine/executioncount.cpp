#include "engine/executioncount.h"
#include "engine/testseam/testseam.h"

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

namespace engine::testseam {

std::uint64_t executionCount()
{
    return executions.load(std::memory_order_relaxed);
}

} // namespace engine::testseam
