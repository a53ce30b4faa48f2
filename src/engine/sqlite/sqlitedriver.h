#pragma once

#include "engine/connection.h"
#include "engine/definition.h"

#include <memory>

namespace engine {

// Opens the SQLite database (or directory of databases) a SQLITE definition names.
std::unique_ptr<Connection> connectSqlite(const Definition& definition);

} // namespace engine
