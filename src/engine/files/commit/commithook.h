#pragma once

#include <string_view>

namespace engine::files {

// Called at each named point of a table file's commit ("written",
// "journaled", "recorded", "sqlite committed", "renamed 1", ..., "done";
// "new file written" for a new table file). In the program it does nothing.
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
