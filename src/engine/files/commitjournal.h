#pragma once

#include "engine/files/filecommit.h"

#include <filesystem>
#include <vector>

namespace engine::files {

// Puts the new versions of every commit in place of their files, all of
// them or none: with more than one file, a journal naming each pair is
// written and flushed before the first rename, so that recoverCommits()
// finishes them after a crash. The commits share one directory. Throws
// Error when a step fails; before the first rename, nothing has changed then.
void installCommits(const std::vector<FileCommit*>& commits);

// Finishes the commits in directory that a crash interrupted after their
// journal was written, and removes new versions that no commit will use.
// Skipped while another connection is committing in the directory. Throws
// Error, changing nothing, when a journal is not one that Tarnwick wrote
// for this directory; throws Error naming the journal when a rename fails.
void recoverCommits(const std::filesystem::path& directory);

} // namespace engine::files
