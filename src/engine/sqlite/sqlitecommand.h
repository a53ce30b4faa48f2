#pragma once

#include <string>
#include <string_view>

namespace engine {

// The kind of one SQLite statement from its leading words, in upper case:
// "INSERT" (also for REPLACE), "UPDATE", "DELETE", "SELECT", "CREATE TABLE",
// "DROP INDEX", "ALTER TABLE", and otherwise the first word ("BEGIN",
// "PRAGMA"). A WITH clause is passed over to the statement it belongs to.
// Empty when the text starts with no word.
std::string sqliteCommand(std::string_view sql);

} // namespace engine
