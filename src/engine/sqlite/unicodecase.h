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

// The two halves of installUnicodeCase. LIKE alone may always be replaced:
// SQLite uses an index for LIKE only while its own like() is in place. The
// others decide how an index over NOCASE, lower() or upper() is ordered, so
// they must not replace SQLite's own on a file that holds such an index.
void installUnicodeLike(sqlite3* db);
void installUnicodeLowerUpperNocase(sqlite3* db);

} // namespace engine
