#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <stdexcept>

class ResultCache;

namespace engine {

// A failure to write the file a result is saved to, told apart from the
// engine's failures while reading the result.
class SaveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the whole of result to path as delimited text (DelimitedText): a
// line of the column titles, then the rows the cache holds and the rest
// read on from its cursor into the cache, batch by batch, so memory stays
// within the cache's budget. The statement is not run again. The file goes
// into place only once every row is written and flushed (SavedFile).
// written counts the rows written so far. When stop is set the writing
// ends, leaves no file and returns false. A failure to write throws
// SaveError; a failure to read the result throws the engine's Error.
bool saveResult(ResultCache& result, const std::filesystem::path& path, char delimiter,
                const std::atomic<bool>& stop, std::atomic<std::uint64_t>& written);

} // namespace engine
