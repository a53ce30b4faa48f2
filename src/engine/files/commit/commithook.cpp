#include "engine/files/commit/commithook.h"

#ifdef TARNWICK_TEST_HOOKS
#include <atomic>
#endif

namespace engine::files {

#ifdef TARNWICK_TEST_HOOKS

namespace {
std::atomic<CommitHook> currentHook{nullptr};
}

void setCommitHook(CommitHook hook)
{
    currentHook.store(hook);
}

void commitPoint(std::string_view point)
{
    if (const CommitHook hook = currentHook.load())
        hook(point);
}

#else

void commitPoint(std::string_view) {}

#endif

} // namespace engine::files
