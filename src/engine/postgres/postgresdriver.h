#pragma once

#include "engine/connection.h"
#include "engine/definition.h"
#include "engine/engine.h"

#include <memory>

namespace engine {

// Connects to the PostgreSQL server a POSTGRESQL definition names.
std::unique_ptr<Connection> connectPostgres(const Definition& definition,
                                            const Credentials* credentials);

} // namespace engine
