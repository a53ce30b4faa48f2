#include "db/threading/enginethread.h"

#include <gtest/gtest.h>

#include <future>

#if defined(__x86_64__)
#include <cpuid.h>

namespace {

// Whether XGETBV can say which register state is in use (XINUSE).
bool canReadStateInUse()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE) || !(c & bit_AVX))
        return false;
    __cpuid_count(0xd, 1, a, b, c, d);
    return (a & (1u << 2)) != 0;
}

// Whether the upper halves of the YMM registers hold anything on this thread.
bool upperStateInUse()
{
    unsigned low = 0, high = 0;
    asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(1));
    return (low & (1u << 2)) != 0;
}

// Inline, so that no VZEROUPPER the compiler adds at the end of an AVX
// function clears it again.
__attribute__((always_inline)) inline void dirtyUpperState()
{
    asm volatile("vpcmpeqd %%ymm0, %%ymm0, %%ymm0" ::: "xmm0");
}

} // namespace

// A thread inherits its creator's register state; jobs must not run with
// dirty upper halves, which slow every SSE instruction of the engine's code.
TEST(EngineThread, JobsRunWithTheUpperVectorStateClean)
{
    if (!canReadStateInUse())
        GTEST_SKIP() << "the processor cannot report the register state in use";
    dirtyUpperState();
    ASSERT_TRUE(upperStateInUse()) << "the test could not dirty the state";
    EngineThread thread; // created with the dirty state
    for (int job = 0; job < 2; ++job) {
        std::promise<bool> inUse;
        thread.post([&] { inUse.set_value(upperStateInUse()); });
        EXPECT_FALSE(inUse.get_future().get()) << "job " << job;
    }
    asm volatile("vzeroupper");
}

#endif
