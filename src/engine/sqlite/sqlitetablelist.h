#pragma once

#include "engine/foldertablelist.h"

#include <vector>

namespace engine {

class SqliteDatabase;

// The tables a SQLite connection offers (Connection::tables()): the tables
// and views of its database files, read from their schemas through the
// connection, then the table files the connect installed and those that
// statements have made since. Reads no file of the folder, unless
// `problems`: then each table file's header, to tell which cannot be read.
std::vector<ListedTable> sqliteTableList(SqliteDatabase& database, bool problems);

} // namespace engine
