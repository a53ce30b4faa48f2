#pragma once

#include "engine/connection.h"
#include "engine/definition.h"

#include <atomic>
#include <memory>

namespace engine {

// Opens the SQLite database (or directory of databases) a SQLITE definition
// names. PATH must name an existing directory. A non-empty DATABASE NAME is
// the database file in it, created when missing; otherwise the directory's
// database files are used: one is the main database, several are attached
// under their names to an in-memory main, none leaves the main in memory.
// Throws Error naming the directory or file that cannot be used; setting
// *stop from another thread ends the folder's scan and the reading of its
// table files with "connecting to database 'X' was cancelled".
std::unique_ptr<Connection> connectSqlite(const Definition& definition,
                                          const std::atomic<bool>* stop = nullptr);

} // namespace engine
