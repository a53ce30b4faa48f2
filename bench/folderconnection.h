#pragma once

#include "engine/connection.h"
#include "engine/cursor.h"

#include <cstddef>
#include <memory>
#include <string>

// A connection of the embedded engine to the folder `directory`, as the
// window's "DATA1" makes one.
std::unique_ptr<engine::Connection> connectFolder(const std::string& directory);

// Fetches every row of cursor in batches of 1,000; returns how many.
std::size_t fetchAllRows(engine::Cursor& cursor);
