#pragma once

#include <sqlite3.h>

namespace engine {

// Replaces SQLite's ASCII-only case rules on db by Unicode's, through ICU:
// lower() and upper() map every letter ('КАЗАНЬ' to 'казань'), LIKE compares
// letters by case folding (with ESCAPE as before), and the NOCASE collation
// orders and compares by case-folded code points. Texts of ASCII alone come
// out as SQLite's own would. The functions are innocuous, so a file's own
// views and indexes may use them. Throws Error.
void installUnicodeCase(sqlite3* db);

} // namespace engine
