#pragma once

#include <string>

// "SELECT * FROM big" of directory's database run in the window and saved
// whole as CSV (what Ctrl+S does once the file is chosen), from the run to
// the file flushed in place, against the sqlite3 shell writing the same
// result with -csv -header and the file flushed; best of `rounds` each, in
// turns. Also the window process's peak memory. Files go into scratch.
void exportFigures(const std::string& directory, const std::string& scratch, int rounds);
