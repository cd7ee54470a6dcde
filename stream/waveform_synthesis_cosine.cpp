#include "stream/waveform_synthesis_cosine.h"

#include <cmath>

#if defined(DACSTREAM_HAVE_SLEEF)
#include <emmintrin.h>
#include <sleef.h>
#endif

namespace synthesis {

#if defined(DACSTREAM_HAVE_SLEEF)

// Two lanes at a time through the library's own dispatcher, which picks the best 128-bit variant
// (SSE2, SSE4.1, AVX2) for this processor once. The 3.5-ulp variant is about twice as fast as the 1-ulp
// one; the guard band of the fast path is some 10^4 times wider than either error.
void Cosines(const double* in, double* out, std::size_t n) noexcept {
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) _mm_storeu_pd(out + i, Sleef_cosd2_u35(_mm_loadu_pd(in + i)));
    for (; i < n; ++i) out[i] = Sleef_cos_u35(in[i]);
}

const char* CosineImplementation() noexcept { return "SLEEF Sleef_cosd2_u35"; }

#else

void Cosines(const double* in, double* out, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) out[i] = std::cos(in[i]);
}

const char* CosineImplementation() noexcept { return "C library cos"; }

#endif

}  // namespace synthesis
