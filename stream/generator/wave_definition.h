// The generator's arithmetic, word by word, as the codes are defined: 64-bit phase accumulators, every real
// operation in 80-bit extended precision, Round to the nearest integer with halves to the even neighbour.
// The fast paths (channel_render.cpp) must give these codes bit for bit.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "stream/generator/wave_settings.h"
#include "stream/rounding.h"
#include "stream/waveform_synthesis.h"

namespace generator {

static_assert(std::numeric_limits<long double>::digits == 64, "the codes are defined in extended precision");

inline constexpr long double kTwoTo64 = 0x1p64L;

// Round of a real in [0, 2^64) to an unsigned 64-bit integer; larger values give 2^64 - 1. nearbyintl
// rounds in the current mode, which the program keeps at nearest-even.
inline std::uint64_t RoundToU64(long double value) {
    const long double rounded = std::nearbyintl(value);
    if (!(rounded >= 0)) return 0;
    if (rounded >= kTwoTo64) return ~std::uint64_t{0};
    return static_cast<std::uint64_t>(rounded);
}

// F: frames per second, the board's word rate base clock / divisor over the channels, as a real number.
inline long double FrameRate(std::uint32_t baseClock, std::uint32_t divisor, int channels) {
    return static_cast<long double>(baseClock) / static_cast<long double>(divisor) /
           static_cast<long double>(channels);
}

// Delta = Round(f x 2^64 / F), for 0 <= f <= F / 2.
inline std::uint64_t PhaseStep(long double frequency, long double frameRate) {
    return RoundToU64(frequency * kTwoTo64 / frameRate);
}

// The frequency a step gives: Delta x F / 2^64.
inline long double AchievedFrequency(std::uint64_t step, long double frameRate) {
    return static_cast<long double>(step) * frameRate / kTwoTo64;
}

// P(0) = Round(phase / 360 x 2^64) mod 2^64, for any finite phase in degrees. Reducing an integer-valued
// extended real modulo 2^64 is exact, and so is adding 2^64 to a negative remainder.
inline std::uint64_t StartPhase(long double degrees) {
    long double rounded = std::nearbyintl(degrees / 360.0L * kTwoTo64);
    rounded = std::fmod(rounded, kTwoTo64);
    if (rounded < 0) rounded += kTwoTo64;
    return rounded >= kTwoTo64 ? 0 : static_cast<std::uint64_t>(rounded);
}

// Square and pulse are high while P < D, D = min(Round(d x 2^64), 2^64 - 1); a duty of 1 is high
// throughout (the threshold alone would drop the one phase 2^64 - 1).
struct TThreshold {
    std::uint64_t below = 0;
    bool always = false;
    bool High(std::uint64_t p) const noexcept { return always || p < below; }
};
inline TThreshold DutyThreshold(long double duty) { return {RoundToU64(duty * kTwoTo64), duty >= 1.0L}; }

// Counter-based noise: sample j of channel n on its own, in [-1, 1).
inline std::uint64_t NoiseBits(std::uint64_t seed, std::uint64_t j, std::uint64_t n) {
    std::uint64_t z = seed + (j + 1) * 0x9E3779B97F4A7C15u + n * 0xD1B54A32D192ED03u;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}
inline long double NoiseValue(std::uint64_t seed, std::uint64_t j, std::uint64_t n) {
    return static_cast<long double>(NoiseBits(seed, j, n) >> 11) * 0x1p-52L - 1.0L;
}

// theta = P / 2^64, exact in extended precision.
inline long double Theta(std::uint64_t p) { return static_cast<long double>(p) * 0x1p-64L; }

inline long double SineValue(std::uint64_t p) { return std::sin(kTwoPi * Theta(p)); }

inline long double TriangleValue(std::uint64_t p, long double symmetry) {
    const long double theta = Theta(p);
    if (theta < symmetry) return -1.0L + (2.0L * theta) / symmetry;
    return 1.0L - (2.0L * (theta - symmetry)) / (1.0L - symmetry);
}

// The high 64 bits of the exact 128-bit product (the 32-bit builds have no 128-bit integers).
constexpr std::uint64_t MulHigh(std::uint64_t a, std::uint64_t b) noexcept {
    const std::uint64_t aLo = a & 0xFFFFFFFFu, aHi = a >> 32, bLo = b & 0xFFFFFFFFu, bHi = b >> 32;
    const std::uint64_t lolo = aLo * bLo, lohi = aLo * bHi, hilo = aHi * bLo, hihi = aHi * bHi;
    const std::uint64_t middle = (lolo >> 32) + (lohi & 0xFFFFFFFFu) + (hilo & 0xFFFFFFFFu);
    return hihi + (lohi >> 32) + (hilo >> 32) + (middle >> 32);
}

// The sample of an arbitrary period of length samples that P points at: floor(P x L / 2^64), exactly.
inline std::uint64_t ArbitraryIndex(std::uint64_t p, std::uint64_t length) { return MulHigh(p, length); }

// A burst is active on frame k of its period while k x Delta < cycles x 2^64, as exact integers.
inline bool BurstActive(std::uint64_t k, std::uint64_t step, std::uint64_t cycles) {
    return MulHigh(k, step) < cycles;
}
inline long double ArbitraryValue(std::int16_t sample) { return static_cast<long double>(sample) / 32768.0L; }

// code = Round((32768 + offset) + A x v), clamped to the code range; clipped says whether it was.
struct TCode {
    std::uint32_t code;
    bool clipped;
};
inline TCode CodeOf(long double midPlusOffset, long double amplitude, long double value) {
    const std::int64_t code = stream::RoundHalfEven(midPlusOffset + amplitude * value);
    if (code < 0) return {0, true};
    if (code > 65535) return {65535, true};
    return {static_cast<std::uint32_t>(code), false};
}

}  // namespace generator
