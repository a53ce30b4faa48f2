#pragma once

#include "engine/config.h"
#include "engine/connection.h"
#include "engine/parameters.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace engine {

struct Credentials {
    std::string userName;
    std::string password;
};

// Opens a connection to the definition `name` of config, with overrides
// merged over its parameters. Credentials are used for this connect only.
// Setting *stop from another thread ends a connect that waits for a server.
std::unique_ptr<Connection> connect(const Config& config, const std::string& name,
                                    const Parameters& overrides,
                                    const Credentials* credentials = nullptr,
                                    const std::atomic<bool>* stop = nullptr);

// Whether the definition asks for a user name and password (it has USER NAME).
bool needsLogin(const Definition& definition);

// How many times any driver has run a statement in this process.
std::uint64_t executionCount();

} // namespace engine
