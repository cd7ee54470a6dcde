// Four-channel cosine synthesis: channel ch runs at 1/(ch + 1) of channel 0's frequency.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>

// The codes are defined by 80-bit extended arithmetic; with a shorter mantissa they would differ.
static_assert(std::numeric_limits<long double>::digits == 64,
              "waveform synthesis needs long double with a 64-bit mantissa (x87 extended precision)");

inline constexpr long double kTwoPi = 6.283185307179586477L;

// Fills words[0..n) with channels 0, 1, 2, 3, 0, ... in rotation, each continuing from its phase in phases,
// which are advanced and kept in [0, 2pi). waveSamples is read once for each channel's step, amplitude
// once for every word, so a change reaches the very next word. The codes and phases are those of the
// extended computation, bit for bit; most words get them by a faster way (waveform_synthesis_paths.h).
void SynthesizeWords(std::uint32_t* words, std::int32_t n, std::array<double, 4>& phases,
                     const std::atomic<std::uint32_t>& waveSamples,
                     const std::atomic<std::uint32_t>& amplitude);
