#pragma once

#include "engine/layoutguess.h"

#include <string>
#include <vector>

namespace engine {

enum class TableKind { SqliteTable, SqliteView, Csv, Dbase, Paradox, Unreadable, PostgresTable, PostgresView };

// One table that a connection offers, as the connection installed it: the
// one list that the folder's list in the grid, the messages about shared
// names and the completion of table names read.
struct ListedTable {
    TableKind kind;
    std::string file; // the file it lives in, without the folder (PostgreSQL: its schema)
    // The names that reach it, as SQL writes them: a table file's quoted
    // file name, then its stem, each when no other table has it; an SQLite
    // table's name, qualified by its file's schema when a bare name would
    // reach something else. Empty when no name reaches it (two files whose
    // names differ only in case, a file named as an SQLite table is and
    // whose stem another table has).
    std::vector<std::string> names;
    // Why it cannot be used, when the connect found out: a file that cannot
    // be read, or a name it shares with another. Empty when it can.
    std::string problem;
    LayoutGuess guess; // of a table file's layout, where it is not the plain case
};

// A name that several tables hold: every statement that names it fails
// with `message`, which names them all. `columns` are theirs, each once, so
// that a statement naming one of them fails with the message too.
struct NameMark {
    std::string name;
    std::vector<std::string> columns;
    std::string message;
};

// name as SQL writes it: bare when it is a plain ASCII word that is no
// keyword, quoted otherwise.
std::string writtenName(const std::string& name);

// schema.name as SQL writes it, each part quoted only when it must be.
std::string qualifiedTableName(const std::string& schema, const std::string& name);

// Each of items joined as "a, b and c" (`last` between the last two).
std::string listedNames(const std::vector<std::string>& items, const char* last);

// Why a statement that names a shared name fails: "table 'x' is in (both)
// <where>; <advice>: <written, joined with 'or'>".
std::string sharedNameMessage(const std::string& name, const std::vector<std::string>& where,
                              const std::vector<std::string>& written, const std::string& advice);

// The name the grid's list shows for a table: its shortest name, or its
// quoted file name when no name reaches it.
std::string shownName(const ListedTable& table);

} // namespace engine
