// Double-precision sines of many values at once, for the generator's fast sine path.
#pragma once

#include <cstddef>

namespace generator {

// The largest error of one sine, in units in the last place of a double: the vectorised library's
// documented bound where it is built in, the C library's sin otherwise (far below it).
inline constexpr double kSineErrorUlps = 3.5;

// values[i] = sin(values[i]) for i in [0, n), each within kSineErrorUlps, for values in [0, 8).
void Sines(double* values, std::size_t n) noexcept;

// What computes the sines, for the benchmark's report.
const char* SineImplementation() noexcept;

}  // namespace generator
