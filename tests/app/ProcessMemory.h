#pragma once

#include <fstream>
#include <string>

// A field of /proc/self/status in kB ("VmRSS", "VmSize"); -1 when it cannot be read.
inline long long statusKb(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field + ":"))
            return std::stoll(line.substr(field.size() + 1));
    return -1;
}
