#pragma once

#include "engine/files/mapping/mappingguard.h"

#include <cstddef>

namespace engine::files {

// Unmaps large file mappings on a thread of its own. Dropping the last
// mapping of a file that was replaced (renamed over) frees its cached pages,
// tens of milliseconds for a file of tens of megabytes, which the statement
// that replaced it need not wait for. Small mappings go at once.
//
// Takes over the mapping [data, data + size) and its guard; the guard is
// released just before the mapping goes.
void unmapLater(void* data, std::size_t size, MappingGuard guard);

} // namespace engine::files
