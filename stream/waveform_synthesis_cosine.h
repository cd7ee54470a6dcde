// Double-precision cosines of many values at once, for the fast synthesis path.
#pragma once

#include <cstddef>

namespace synthesis {

// The largest error of one cosine, in units in the last place of a double: the documented bound of the
// vectorised library when it is built in, of the C library's cos otherwise (both are far below it).
inline constexpr double kCosineErrorUlps = 3.5;

// out[i] = cos(in[i]) for i in [0, n), each within kCosineErrorUlps, for |in[i]| below 8.
void Cosines(const double* in, double* out, std::size_t n) noexcept;

// What computes the cosines, for the benchmark's report.
const char* CosineImplementation() noexcept;

}  // namespace synthesis
