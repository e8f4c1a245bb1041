#pragma once

#include <cstddef>

namespace quorvant {

// How much a run may hold (ad links, rows, page text) before it ends as if memory had run out:
// the smaller of the room left under the address-space limit and half of the physical memory.
// Where the kernel overcommits, allocations would go on succeeding until the system swaps and
// its out-of-memory killer ends the program, every row with it.
std::size_t memoryCeiling();

} // namespace quorvant
