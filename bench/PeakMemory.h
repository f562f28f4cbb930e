#pragma once

#include <fstream>
#include <string>

// The process's peak resident memory so far (VmHWM), in KiB; 0 where /proc does not tell it.
inline long PeakKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}
