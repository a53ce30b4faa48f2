#pragma once

// Marks the upper halves of the AVX registers clean on the calling thread.
//
// A thread starts with its creator's register state. When that state has
// dirty upper halves (the window's thread after Qt's start-up), every
// legacy SSE instruction of code built without AVX (the system's SQLite)
// pays a transition penalty, and nothing on a thread that only reads rows
// clears it again: glibc's EVEX string functions never execute VZEROUPPER.
// Measured on a 10M-row SQLite result, the penalty made the read a third
// slower. Does nothing on processors without AVX.
void clearUpperVectorState();
