#pragma once

#include <string>

// The longest gap between paints of the main window while the 10 M-row
// result in directory runs, reads on in the background and is scrolled to
// its end, and while a statement of about five seconds runs.
void uiStallFigures(const std::string& directory);

// From the run on the 10 M-row table to the moment another connection can
// write to the file.
void lockReleaseFigures(const std::string& directory);

// Esc during a long statement to the window idle again: SQLite on the
// database in directory, PostgreSQL on a server started here.
void cancelSqliteFigures(const std::string& directory, int rounds);
void cancelPostgresFigures(int rounds);
