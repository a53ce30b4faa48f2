#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace engine::files {

// A map from record id to a 64-bit value, compact for ids that come in
// increasing order (a statement going through the file): those sit in a
// sorted array of 16 bytes each; others wait in a small tree that is merged
// into the array as it grows.
class RowIndex {
public:
    static constexpr std::uint64_t none = ~std::uint64_t{0};

    // The value of id, or none.
    std::uint64_t find(std::int64_t id) const;
    // Sets the value of id; none removes it.
    void set(std::int64_t id, std::uint64_t value);
    // Calls visit for each id whose value is not none, by increasing id.
    void each(const std::function<void(std::int64_t, std::uint64_t)>& visit) const;
    void clear();

private:
    void merge();

    std::vector<std::pair<std::int64_t, std::uint64_t>> sorted_;
    std::map<std::int64_t, std::uint64_t> recent_;
};

} // namespace engine::files
