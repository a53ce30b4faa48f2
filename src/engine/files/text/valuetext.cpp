#include "engine/files/text/valuetext.h"

#include <charconv>
#include <cmath>

namespace engine::files {

std::string textOfInteger(std::int64_t value)
{
    return std::to_string(value);
}

std::string textOfReal(double value)
{
    if (std::isnan(value))
        return "";
    if (std::isinf(value))
        return value > 0 ? "Inf" : "-Inf";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if (text.find_first_of(".e") == std::string::npos)
        text += ".0";
    return text;
}

} // namespace engine::files
