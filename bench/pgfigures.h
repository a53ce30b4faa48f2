#pragma once

// Starts a PostgreSQL server of its own, makes the table big of bigRows rows
// and big_small of smallRows rows, and prints as "name: value" lines: the
// first screen of each (best of `rounds`), the time to the last row of big
// through the window, and psql writing big to /dev/null.
void pgFigures(long long bigRows, long long smallRows, int rounds);
