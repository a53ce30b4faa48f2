#pragma once

#include "engine/config.h"
#include "engine/connection.h"
#include "engine/credentials.h"
#include "engine/executioncount.h"
#include "engine/parameters.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

namespace engine {

// Opens a connection to the definition `name` of config, with overrides
// merged over its parameters. Credentials are used for this connect only.
// Setting *stop from another thread ends a connect that waits for a server.
std::unique_ptr<Connection> connect(const Config& config, const std::string& name,
                                    const Parameters& overrides,
                                    const Credentials* credentials = nullptr,
                                    const std::atomic<bool>* stop = nullptr);

// Whether the definition asks for a user name and password (it has USER NAME).
bool needsLogin(const Definition& definition);

} // namespace engine
