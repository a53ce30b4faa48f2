#pragma once

#include <string_view>

namespace engine::files {

// For tests of crash safety: a function called at each named point of a
// table file's commit ("written", "journaled", "renamed 1", ..., "done"),
// where a test may stop the process. None by default.
using CommitHook = void (*)(std::string_view point);
void setCommitHook(CommitHook hook);

// Calls the hook, if one is set, with point.
void commitPoint(std::string_view point);

} // namespace engine::files
