#include "waveform_synthesis.h"

#include <cmath>

#include "fifo_word.h"
#include "rounding.h"

namespace {

// The x87 cosine leaves a value it cannot reduce (magnitude 2^63 or more) unchanged; that counts as 0.
long double Cosine(long double phase) { return std::fabs(phase) >= 0x1p63L ? 0.0L : std::cos(phase); }

}  // namespace

void SynthesizeWords(std::uint32_t* words, std::int32_t n, std::array<double, 4>& phases,
                     const std::atomic<std::uint32_t>& waveSamples,
                     const std::atomic<std::uint32_t>& amplitude) {
    // Steps and phases are stored as 64-bit reals between operations, the arithmetic is extended.
    std::array<double, 4> step;
    for (unsigned ch = 0; ch < 4; ++ch) {
        const long double samples = waveSamples.load(std::memory_order_relaxed);
        step[ch] = static_cast<double>(kTwoPi / samples / static_cast<long double>(ch + 1));
    }
    unsigned ch = 0;
    for (std::int32_t j = 0; j < n; ++j) {
        const long double scale = amplitude.load(std::memory_order_relaxed);
        const std::int64_t code = stream::RoundHalfEven(Cosine(phases[ch]) * scale + 32768.0L);
        words[j] = PackFIFOWord(0, ch, code);
        phases[ch] = static_cast<double>(static_cast<long double>(phases[ch]) + step[ch]);
        if (phases[ch] >= kTwoPi) phases[ch] = static_cast<double>(phases[ch] - kTwoPi);
        ch = (ch + 1) & 3u;
    }
}
