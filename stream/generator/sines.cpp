#include "stream/generator/sines.h"

#include <cmath>

#if defined(DACSTREAM_HAVE_SLEEF)
#include <emmintrin.h>
#include <sleef.h>
#endif

namespace generator {

#if defined(DACSTREAM_HAVE_SLEEF)

// Two lanes at a time through the library's dispatcher, as the cosine synthesis takes its cosines.
void Sines(double* values, std::size_t n) noexcept {
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) _mm_storeu_pd(values + i, Sleef_sind2_u35(_mm_loadu_pd(values + i)));
    for (; i < n; ++i) values[i] = Sleef_sin_u35(values[i]);
}

const char* SineImplementation() noexcept { return "SLEEF Sleef_sind2_u35"; }

#else

void Sines(double* values, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) values[i] = std::sin(values[i]);
}

const char* SineImplementation() noexcept { return "C library sin"; }

#endif

}  // namespace generator
