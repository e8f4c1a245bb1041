/*
 * Starts from half the physical memory and lowers it to what the address-space limit leaves beyond
 * the pages already mapped; a bound that cannot be read is left out.
 */
#include "run/MemoryCeiling.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include <sys/resource.h>
#include <unistd.h>

namespace quorvant {
namespace {

std::size_t addressSpaceInUse()
{
    std::FILE* statm = std::fopen("/proc/self/statm", "re");
    if (!statm)
        return 0;
    unsigned long pages = 0;
    const int read = std::fscanf(statm, "%lu", &pages);
    std::fclose(statm);
    // The count is in pages: 1000 of 4096 bytes give 4096000. Unread, it is 0, and the whole limit
    // passes for room.
    return read == 1 ? pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) : 0;
}

} // namespace

std::size_t memoryCeiling()
{
    std::size_t ceiling = std::numeric_limits<std::size_t>::max();
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        ceiling = static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize) / 2;
    rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const std::size_t inUse = addressSpaceInUse();
        // Unsigned, the difference would wrap to a huge room once use exceeds the limit.
        const std::size_t room
            = limit.rlim_cur > inUse ? static_cast<std::size_t>(limit.rlim_cur) - inUse : 0;
        ceiling = std::min(ceiling, room);
    }
    return ceiling;
}

} // namespace quorvant
