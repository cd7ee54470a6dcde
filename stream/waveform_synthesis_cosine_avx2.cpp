// Four lanes at a time, for processors with AVX2 and FMA: this file alone is compiled for them, and only
// the dispatch in waveform_synthesis_cosine.cpp calls it, once it has seen that the processor has both.
// It includes nothing of the C++ library, so that no inline function compiled for AVX2 here can be
// chosen by the linker for a caller elsewhere.
#include <immintrin.h>
#include <sleef.h>

#include <cstddef>

namespace synthesis {

void CosinesAvx2(const double* in, double* out, std::size_t n) noexcept {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) _mm256_storeu_pd(out + i, Sleef_cosd4_u35avx2(_mm256_loadu_pd(in + i)));
    for (; i < n; ++i) out[i] = Sleef_cos_u35(in[i]);
}

}  // namespace synthesis
