// Conversions between nanoseconds and base-clock counts. Plain 64-bit unsigned arithmetic that cannot
// overflow for any base clock (no 128-bit types, so 32-bit builds behave the same).
#pragma once

#include <cstdint>

namespace kvx {

// The whole counts that elapse in ns nanoseconds (rounded down); UINT64_MAX if that does not fit.
std::uint64_t countsIn(std::uint64_t ns, std::uint32_t counts_per_second);

// The fewest nanoseconds in which counts counts elapse (rounded up); UINT64_MAX if that does not fit.
std::uint64_t nanosecondsFor(std::uint64_t counts, std::uint32_t counts_per_second);

}  // namespace kvx
