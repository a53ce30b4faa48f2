#include "engine/files/commithook.h"

#include <atomic>

namespace engine::files {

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

} // namespace engine::files
