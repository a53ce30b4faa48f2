#pragma once

#include <string>
#include <vector>

// Runs a program (found on PATH) and waits for it. Its standard output goes
// to /dev/null, or into *output when that is given. Throws std::runtime_error
// when it cannot start or exits with a failure. Returns the wall time in ms.
double runProgram(const std::vector<std::string>& argv, std::string* output = nullptr);

// The directory of this executable, for its sibling programs.
std::string ownDirectory();
