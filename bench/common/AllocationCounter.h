#pragma once
// Counts heap allocations made by this process, so a benchmark can report how many happen inside
// its timed loop. Link AllocationCounter.cpp into the benchmark: it replaces the global operator new.

#include <cstdint>

namespace bench {

std::uint64_t allocationCount();

}  // namespace bench
