#pragma once

#include <string>

namespace engine {

// The login a user gives for one connect; never stored in a definition.
struct Credentials {
    std::string userName;
    std::string password;
};

} // namespace engine
