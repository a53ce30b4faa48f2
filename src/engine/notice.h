#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// A message the server sent beside a statement's result (PostgreSQL's
// NOTICE, WARNING and INFO), in the server's words.
struct Notice {
    std::string severity; // "NOTICE", "WARNING", ... as the server's language words it
    std::string message;
};

// The notices of one statement, in the order they came: the first ones,
// up to maxKept of them and maxBytes of their texts; the rest are only
// counted, so a statement that sends millions costs no more memory.
class Notices {
public:
    static constexpr std::size_t maxKept = 1000;
    static constexpr std::size_t maxBytes = 1u << 20;

    void add(Notice notice);
    // Adds other's notices after these, within the same bounds.
    void append(Notices other);

    const std::vector<Notice>& kept() const { return kept_; }
    // How many came after the kept ones.
    std::uint64_t dropped() const { return dropped_; }
    bool empty() const { return kept_.empty() && dropped_ == 0; }

private:
    std::vector<Notice> kept_;
    std::size_t bytes_ = 0;
    std::uint64_t dropped_ = 0;
};

} // namespace engine
