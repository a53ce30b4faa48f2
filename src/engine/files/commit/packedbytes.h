#pragma once

#include <cstring>
#include <string>
#include <string_view>

namespace engine::files {

// A number's bytes appended to out as they lie in memory, for a store that
// this process alone reads back (rows kept aside, pending changes).
template <typename T>
void putPacked(std::string& out, T value)
{
    char bytes[sizeof value];
    std::memcpy(bytes, &value, sizeof value);
    out.append(bytes, sizeof value);
}

// The number putPacked() wrote at the start of in, which moves past it.
template <typename T>
T takePacked(std::string_view& in)
{
    T value;
    std::memcpy(&value, in.data(), sizeof value);
    in.remove_prefix(sizeof value);
    return value;
}

} // namespace engine::files
