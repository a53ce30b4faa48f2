#include "engine/parameters.h"

#include "engine/sql/sqlidentifier.h"

#include <algorithm>

namespace engine {

bool Parameters::sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

Parameters::Parameters(std::initializer_list<Entry> entries)
{
    for (const auto& e : entries)
        set(e.first, e.second);
}

void Parameters::set(std::string_view name, std::string_view value)
{
    for (auto& e : entries_) {
        if (sameName(e.first, name)) {
            e.second = value;
            return;
        }
    }
    entries_.emplace_back(std::string(name), std::string(value));
}

void Parameters::remove(std::string_view name)
{
    std::erase_if(entries_, [&](const Entry& e) { return sameName(e.first, name); });
}

bool Parameters::has(std::string_view name) const
{
    return get(name).has_value();
}

std::optional<std::string> Parameters::get(std::string_view name) const
{
    for (const auto& e : entries_)
        if (sameName(e.first, name))
            return e.second;
    return std::nullopt;
}

} // namespace engine
