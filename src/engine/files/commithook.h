#pragma once

#include <string_view>

namespace engine::files {

// Called at each named point of a table file's commit ("written",
// "journaled", "renamed 1", ..., "done"). In the program it does nothing.
// Tests of crash safety link this file compiled with TARNWICK_TEST_HOOKS
// instead, where it calls the hook that the test set, which may stop the
// process there.
void commitPoint(std::string_view point);

#ifdef TARNWICK_TEST_HOOKS
using CommitHook = void (*)(std::string_view point);
// Sets the function that each commit point calls; none by default.
void setCommitHook(CommitHook hook);
#endif

} // namespace engine::files
