#pragma once

#include <unistd.h>

// Whether the tests run as root, who reads and writes every file whatever
// its permissions, and who may mount file systems.
inline bool runningAsRoot()
{
    return geteuid() == 0;
}
