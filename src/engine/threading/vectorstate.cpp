#include "engine/threading/vectorstate.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#include <sys/platform/x86.h>

namespace {

__attribute__((target("avx"))) void zeroUpper()
{
    _mm256_zeroupper();
}

} // namespace

void clearUpperVectorState()
{
    // glibc's record of the processor, read where it is wanted: the
    // compiler's own check would have the program probe the processor again
    // before main.
    if (CPU_FEATURE_ACTIVE(AVX))
        zeroUpper();
}

#else

void clearUpperVectorState() {}

#endif
