#pragma once

#include "engine/definition.h"
#include "engine/files/layoutguess.h"

#include <string>
#include <vector>

namespace engine {

enum class TableKind { SqliteTable, SqliteView, Csv, Dbase, Paradox, Unreadable, PostgresTable, PostgresView };

// One table that a connection to a folder offers.
struct ListedTable {
    std::string name;    // the name a statement uses for it
    TableKind kind;
    std::string file;    // the file it lives in, without the folder (PostgreSQL: its schema)
    std::string problem; // why its file cannot be read; empty when it can
    files::LayoutGuess guess; // of a table file's layout, where it is not the plain case
};

// The tables that a SQLITE definition's folder offers (its PATH, or its
// DATABASE NAME when it has one): the tables and views of its SQLite files,
// then its table files, each part sorted by name. A name that several SQLite
// files hold is qualified by its file (b.stock, "Склад".stock). A table file's name is its
// stem, or its quoted file name when another file or an SQLite table has the
// stem. Reads only the SQLite schemas and the table files' headers. Throws
// Error when the folder cannot be read.
std::vector<ListedTable> listFolderTables(const Definition& definition);

} // namespace engine
