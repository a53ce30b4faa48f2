#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace engine::files {

// The decision of a commit over table files and an SQLite database: a row
// naming the commit's journal in the database's table "tarnwick_commit",
// written in the very transaction that SQLite commits. Once SQLite's commit
// is done, the row is there, and the files are to be put in place; before,
// or after a failed commit, it is not, and they are to be left as they were.

// Writes the row for journal in the database `schema` of db, within its
// open transaction; with `replacing`, removes that journal's row first.
// Throws Error starting with doing.
void writeCommitRecord(sqlite3* db, const std::string& schema, const std::string& journal,
                       const std::string& replacing, const std::string& doing);

// Whether the database file holds the row of journal. Throws Error starting
// with doing when the database cannot be read (another program holds it
// locked beyond the wait, or it is no database).
bool hasCommitRecord(const std::filesystem::path& database, const std::string& journal,
                     const std::string& doing);

// Removes the row of journal from the database file, and the table once it
// is empty, so that the database holds only its own tables again. A
// database that is busy keeps them for a later connect; nothing fails.
void removeCommitRecord(const std::filesystem::path& database, const std::string& journal);

// Outside a transaction of db: removes from each of its database files the
// rows of commits whose journal is gone (they are done), and the table
// once it is empty. Cheap when no database holds the table; a database that
// is busy keeps them for later; nothing fails.
void clearFinishedCommitRecords(sqlite3* db);

} // namespace engine::files
