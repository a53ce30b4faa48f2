#pragma once

// LIKE over ASCII texts with Tarnwick's Unicode-aware functions against the
// same with SQLite's own, on 1,000,000 texts in memory, best of `rounds`
// taken in turns: like_ascii_ms and like_sqlite_ms.
void likeFigures(int rounds);
