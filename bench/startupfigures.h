#pragma once

// Starts the program's window and an empty Qt window `rounds` times each, in
// turns, and prints the best time from process start to the first paint of
// each as "startup_ms" and "empty_window_ms".
void startupFigures(int rounds);
