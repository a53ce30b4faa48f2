#pragma once

#include "engine/parameters.h"

#include <string>

namespace engine {

// A named database definition: the driver and its parameters.
struct Definition {
    std::string name;
    std::string driver;       // "SQLITE" or "POSTGRESQL", upper case
    Parameters parameters;    // without DRIVER
    std::string origin;       // where it was defined, for messages ("file.conf:12" or "built-in")

    // The definition with every override whose name it already has put in
    // place of its value; overrides with other names change nothing.
    Definition mergedWith(const Parameters& overrides) const;
};

} // namespace engine
