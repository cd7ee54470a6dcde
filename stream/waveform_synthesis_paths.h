// The two ways to synthesize FIFO words, and the one place that chooses between them: the extended path,
// the defining computation written out, and the fast path, which gives the same bits for the inputs it
// covers at a small fraction of the cost. Both read the amplitude once for every word and WaveSamples once
// for each step; the amplitude source is a template parameter so that tests can change it word by word.
#pragma once

#include <array>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "stream/fifo_word.h"
#include "stream/rounding.h"
#include "stream/settings_ranges.h"
#include "stream/waveform_synthesis.h"
#include "stream/waveform_synthesis_cosine.h"

namespace synthesis {

// How a call was served: words whose code the fast path left to the extended computation, and whether the
// whole call took the extended path.
struct Tally {
    std::int64_t extendedWords = 0;
    bool extendedCall = false;
};

// The x87 cosine leaves a value it cannot reduce (magnitude 2^63 or more) unchanged; that counts as 0.
inline long double ExtendedCosine(long double phase) {
    return std::fabs(phase) >= 0x1p63L ? 0.0L : std::cos(phase);
}

inline std::int64_t ExtendedCode(double phase, long double scale) {
    return stream::RoundHalfEven(ExtendedCosine(phase) * scale + 32768.0L);
}

inline double ExtendedStep(std::uint32_t waveSamples, unsigned ch) {
    return static_cast<double>(kTwoPi / static_cast<long double>(waveSamples) /
                               static_cast<long double>(ch + 1));
}

// The defining computation: extended arithmetic, with the steps and phases stored as doubles between
// operations.
template <class Amplitude>
void SynthesizeExtended(std::uint32_t* words, std::int32_t n, std::array<double, 4>& phases,
                        const std::array<double, 4>& step, const Amplitude& amplitude) {
    unsigned ch = 0;
    for (std::int32_t j = 0; j < n; ++j) {
        const long double scale = amplitude.load(std::memory_order_relaxed);
        words[j] = PackFIFOWord(0, ch, ExtendedCode(phases[ch], scale));
        phases[ch] = static_cast<double>(static_cast<long double>(phases[ch]) + step[ch]);
        if (phases[ch] >= kTwoPi) phases[ch] = static_cast<double>(phases[ch] - kTwoPi);
        ch = (ch + 1) & 3u;
    }
}

// Why the fast path gives the extended path's bits.
//
// Phase walk. For WaveSamples N from 2 to 258 each step 2pi/N/(ch+1) lies in [0.0060, pi], so as a double
// it is a multiple of 2^-60. A phase in [0, 2pi) on the grid of 2^-61 plus a step is a multiple of 2^-61:
// below 8 it fits the 64-bit extended mantissa; above 8 the phase is above 4, a multiple of 2^-50, and the
// sum, a multiple of 2^-60 below 16, fits as well. The extended add is therefore exact and its one rounding
// is the store to double, which a double add gives bit for bit.
//
// Wrap. hi = double(2pi) lies below the extended 2pi, no double lies between them, and lo = 2pi - hi is
// exact in a double. A stored phase is at least the extended 2pi exactly when it is above hi (not equal:
// with N = 2 channel 0 lands on hi and stays). For hi < s <= hi + pi, s - hi is exact (Sterbenz) and
// (s - hi) - lo rounds once, as the store of the exact extended s - 2pi does. The result is a positive
// multiple of 2^-61 below pi, so the walk stays on its grid.
//
// Code. The double cosine is within kCosineErrorUlps; for an amplitude up to kFastAmplitudeLimit the
// double cos(p) * A + 32768 is within 1e-10 of the extended value, so wherever it lies farther than
// kGuardBand from a half-integer both round to the same integer. Words inside the band, or with a larger
// amplitude, take the extended code.
//
// Anything else (another N, a phase off the grid or outside [0, 2pi), NaN) and any compiler that keeps
// doubles in wider registers (FLT_EVAL_METHOD other than 0) take the extended path for the whole call.
inline constexpr double kHi = 6.283185307179586232;
inline constexpr double kLo = static_cast<double>(kTwoPi - static_cast<long double>(kHi));
inline constexpr double kGuardBand = 1e-6;
inline constexpr double kFastAmplitudeLimit = 65535.0;
inline constexpr std::uint32_t kFastWaveSamplesMin = 2, kFastWaveSamplesMax = 258;
static_assert(kFastWaveSamplesMin <= settings::kWaveSamples.min &&
                  settings::kWaveSamples.max <= kFastWaveSamplesMax,
              "every samples-per-wave setting takes the fast path");
inline constexpr bool kDoublesAreDoubles = FLT_EVAL_METHOD == 0;
static_assert(static_cast<long double>(kHi) < kTwoPi && static_cast<double>(kTwoPi) == kHi);
static_assert(static_cast<long double>(kHi) + static_cast<long double>(kLo) == kTwoPi);

// Words per pass of the fast path: small enough for its scratch arrays to live on the stack.
inline constexpr std::int32_t kFastChunk = 256;

inline bool OnFastGrid(double phase) {
    const double scaled = phase * 0x1p61;
    return phase >= 0.0 && phase <= kHi && scaled == std::floor(scaled);
}

// Adding and taking away 1.5 * 2^52 rounds a double in [0, 2^51) to an integer, halves to even.
inline constexpr double kRound = 0x1.8p52;

inline double FastValue(double cosine, double scale) {
    // A larger amplitude is left to the extended code; clamped, its value stays a 32-bit integer.
    return cosine * (scale < kFastAmplitudeLimit ? scale : kFastAmplitudeLimit) + 32768.0;
}

inline unsigned FastDoubtful(double value, double rounded, double scale) {
    return static_cast<unsigned>(!(std::fabs(value - rounded) < 0.5 - kGuardBand)) |
           static_cast<unsigned>(!(scale <= kFastAmplitudeLimit));
}

// The codes of n words from their cosines and amplitudes, channels 0, 1, 2, 3 in turn; answers whether a
// word lies near a rounding boundary, or has a larger amplitude, and so needs the extended code. Written
// without branches (| rather than ||, a select for the clamp) so that the loop runs on vectors.
[[gnu::always_inline]] inline unsigned FormCodesLoop(const double* cosine, const double* scale,
                                                     std::uint32_t* words, std::int32_t n) {
    unsigned anyDoubtful = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const double value = FastValue(cosine[i], scale[i]);
        const double rounded = (value + kRound) - kRound;
        anyDoubtful |= FastDoubtful(value, rounded, scale[i]);
        words[i] = PackFIFOWord(0, static_cast<std::uint32_t>(i) & 3u, static_cast<std::int32_t>(rounded));
    }
    return anyDoubtful;
}

#if defined(__x86_64__) && defined(__GNUC__)
// Four lanes wide where the processor has AVX2 (not FMA: no product and sum may fuse here), chosen once
// when the program starts; the loop is inlined into each and compiled for its instructions.
[[gnu::target("avx2")]] inline unsigned FormCodesAvx2(const double* cosine, const double* scale,
                                                      std::uint32_t* words, std::int32_t n) {
    return FormCodesLoop(cosine, scale, words, n);
}
inline const bool kFormCodesAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
inline unsigned FormCodes(const double* cosine, const double* scale, std::uint32_t* words, std::int32_t n) {
    return kFormCodesAvx2 ? FormCodesAvx2(cosine, scale, words, n) : FormCodesLoop(cosine, scale, words, n);
}
#else
inline unsigned FormCodes(const double* cosine, const double* scale, std::uint32_t* words, std::int32_t n) {
    return FormCodesLoop(cosine, scale, words, n);
}
#endif

// One chunk of at most kFastChunk words starting at channel 0: record each word's phase and amplitude and
// walk the phases, take the cosines in one batch, then form the codes; words near a rounding boundary are
// mended afterwards so that the main loop stays branch-free.
template <class Amplitude>
std::int64_t SynthesizeFastChunk(std::uint32_t* words, std::int32_t n, std::array<double, 4>& phase,
                                 const std::array<double, 4>& step, const Amplitude& amplitude) {
    alignas(64) double at[kFastChunk];
    alignas(64) double scale[kFastChunk];
    alignas(64) double cosine[kFastChunk];
    double p0 = phase[0], p1 = phase[1], p2 = phase[2], p3 = phase[3];
    const auto advance = [](double& p, double s) {
        p += s;
        if (p > kHi) p = (p - kHi) - kLo;
    };
    std::int32_t j = 0;
    for (; j + 4 <= n; j += 4) {
        at[j] = p0;
        scale[j] = amplitude.load(std::memory_order_relaxed);
        advance(p0, step[0]);
        at[j + 1] = p1;
        scale[j + 1] = amplitude.load(std::memory_order_relaxed);
        advance(p1, step[1]);
        at[j + 2] = p2;
        scale[j + 2] = amplitude.load(std::memory_order_relaxed);
        advance(p2, step[2]);
        at[j + 3] = p3;
        scale[j + 3] = amplitude.load(std::memory_order_relaxed);
        advance(p3, step[3]);
    }
    double* const tail[3] = {&p0, &p1, &p2};
    for (std::int32_t ch = 0; j < n; ++j, ++ch) {
        at[j] = *tail[ch];
        scale[j] = amplitude.load(std::memory_order_relaxed);
        advance(*tail[ch], step[static_cast<std::size_t>(ch)]);
    }
    phase = {p0, p1, p2, p3};

    Cosines(at, cosine, static_cast<std::size_t>(n));

    std::int64_t extended = 0;
    if (FormCodes(cosine, scale, words, n) != 0) {
        for (std::int32_t i = 0; i < n; ++i) {
            const double value = FastValue(cosine[i], scale[i]);
            if (FastDoubtful(value, (value + kRound) - kRound, scale[i]) == 0) continue;
            words[i] = PackFIFOWord(0, static_cast<std::uint32_t>(i) & 3u, ExtendedCode(at[i], scale[i]));
            ++extended;
        }
    }
    return extended;
}

// The one place that chooses the path.
template <class Amplitude>
Tally Synthesize(std::uint32_t* words, std::int32_t n, std::array<double, 4>& phases,
                 const std::atomic<std::uint32_t>& waveSamples, const Amplitude& amplitude) {
    std::array<double, 4> step;
    bool covered = kDoublesAreDoubles;
    for (unsigned ch = 0; ch < 4; ++ch) {
        const std::uint32_t samples = waveSamples.load(std::memory_order_relaxed);
        covered = covered && samples >= kFastWaveSamplesMin && samples <= kFastWaveSamplesMax;
        step[ch] = ExtendedStep(samples, ch);
    }
    for (const double p : phases) covered = covered && OnFastGrid(p);
    Tally tally;
    if (!covered) {
        SynthesizeExtended(words, n, phases, step, amplitude);
        tally.extendedCall = true;
        tally.extendedWords = n > 0 ? n : 0;
        return tally;
    }
    for (std::int64_t done = 0; done < n; done += kFastChunk) {
        const auto count = static_cast<std::int32_t>(n - done < kFastChunk ? n - done : kFastChunk);
        tally.extendedWords += SynthesizeFastChunk(words + done, count, phases, step, amplitude);
    }
    return tally;
}

}  // namespace synthesis
