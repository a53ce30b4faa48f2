#pragma once

#include <string_view>

namespace engine::files {

// Named points of a table file's commit ("written", "journaled",
// "renamed 1", ..., "done"), where a test of crash safety may stop the
// process. The hook exists only in builds with TARNWICK_TEST_HOOKS (the
// engine's commit compiled again for those tests); in the program a commit
// point is nothing.
#ifdef TARNWICK_TEST_HOOKS
using CommitHook = void (*)(std::string_view point);
// Sets the function called at each commit point; none by default.
void setCommitHook(CommitHook hook);
// Calls the hook, if one is set, with point.
void commitPoint(std::string_view point);
#else
inline void commitPoint(std::string_view) {}
#endif

} // namespace engine::files
