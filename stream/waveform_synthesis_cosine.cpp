#include "stream/waveform_synthesis_cosine.h"

#include <cmath>

#if defined(DACSTREAM_HAVE_SLEEF)
#include <emmintrin.h>
#include <sleef.h>
#endif

namespace synthesis {

#if defined(DACSTREAM_HAVE_SLEEF)

#if defined(DACSTREAM_HAVE_SLEEF_AVX2)
// Four lanes at a time where the processor has AVX2 and FMA (waveform_synthesis_cosine_avx2.cpp): the
// cosines are most of a refill's time, and a refill delays the FIFO's first new word after a wake-up.
void CosinesAvx2(const double* in, double* out, std::size_t n) noexcept;
namespace {
const bool useAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"));
}  // namespace
#else
namespace {
constexpr bool useAvx2 = false;
}  // namespace
#endif

// Otherwise two lanes at a time through the library's own dispatcher, which picks the best 128-bit
// variant (SSE2, SSE4.1, AVX2) for this processor once. The 3.5-ulp variant is about twice as fast as the
// 1-ulp one; the guard band of the fast path is some 10^4 times wider than either error.
void Cosines(const double* in, double* out, std::size_t n) noexcept {
#if defined(DACSTREAM_HAVE_SLEEF_AVX2)
    if (useAvx2) return CosinesAvx2(in, out, n);
#endif
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) _mm_storeu_pd(out + i, Sleef_cosd2_u35(_mm_loadu_pd(in + i)));
    for (; i < n; ++i) out[i] = Sleef_cos_u35(in[i]);
}

const char* CosineImplementation() noexcept {
    return useAvx2 ? "SLEEF Sleef_cosd4_u35avx2" : "SLEEF Sleef_cosd2_u35";
}

#else

void Cosines(const double* in, double* out, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) out[i] = std::cos(in[i]);
}

const char* CosineImplementation() noexcept { return "C library cos"; }

#endif

}  // namespace synthesis
