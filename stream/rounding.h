// Conversion of real numbers to integers: to the nearest integer, halves to the even neighbour.
#pragma once

#include <cmath>
#include <cstdint>

namespace stream {

// Uses the current rounding mode, which the program never changes from round-to-nearest-even.
inline std::int64_t RoundHalfEven(long double value) { return std::llrint(value); }

}  // namespace stream
