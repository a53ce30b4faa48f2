#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

// Ordered name/value pairs; names compare without regard to ASCII case.
class Parameters {
public:
    using Entry = std::pair<std::string, std::string>;

    Parameters() = default;
    Parameters(std::initializer_list<Entry> entries);

    // Sets the value of name, replacing an existing entry in place.
    void set(std::string_view name, std::string_view value);
    void remove(std::string_view name);
    bool has(std::string_view name) const;
    std::optional<std::string> get(std::string_view name) const;

    const std::vector<Entry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }

    static bool sameName(std::string_view a, std::string_view b);

private:
    std::vector<Entry> entries_;
};

} // namespace engine
