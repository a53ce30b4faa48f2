#pragma once

#include "engine/connection.h"
#include "engine/credentials.h"
#include "engine/definition.h"

#include <atomic>
#include <memory>

namespace engine {

// Connects to the PostgreSQL server a POSTGRESQL definition names, with TCP
// keepalives on, so that a peer that stops answering is noticed. Setting
// *stop from another thread ends the wait for the server within 50 ms.
std::unique_ptr<Connection> connectPostgres(const Definition& definition,
                                            const Credentials* credentials,
                                            const std::atomic<bool>* stop = nullptr);

} // namespace engine
