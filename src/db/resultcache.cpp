#include "resultcache.h"

#include "engine/error.h"

// Placeholder until the cache lands: refuses to hold a result.
struct ResultCache::Impl {};

ResultCache::ResultCache(std::unique_ptr<engine::Cursor>, std::size_t)
{
    throw engine::Error("result cache not built yet");
}

ResultCache::~ResultCache() = default;
