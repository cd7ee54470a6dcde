// The stream settings' ranges and the values a front end starts with: the window's sliders hold them as
// data in their form (a window test compares the two), the command line's options read them from here.
#pragma once

#include <cstdint>

namespace settings {

struct Range {
    std::uint32_t min;
    std::uint32_t max;
    std::uint32_t initial;
};

// The amplitude position: the code's swing around 32768, at most what a 16-bit code can take.
inline constexpr Range kAmplitude{1, 32767, 16384};

// FIFO words per second, all channels together. The window's slider counts in thousands, and the debug
// panel's second rate button sends a thousandth of the slider's rate, so the window reaches 1 word/s.
inline constexpr Range kSampleRate{1, 125000, 10000};
inline constexpr std::uint32_t kSampleRatePerPosition = 1000;

// Samples per wave of channel 0. The fast synthesis is proven for steps 2pi/N/(ch+1) with N up to 258
// (see waveform_synthesis_paths.h), so the slider's whole range takes the fast path; a wider range
// needs that proof redone first.
inline constexpr Range kWaveSamples{2, 258, 256};

}  // namespace settings
