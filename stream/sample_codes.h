// Samples to DAC codes: the inverse of the capture's mapping for 16-bit signed samples, so that a capture
// plays back bit for bit; other widths scaled to 16 bits, floats clamped to [-1, 1] and counted.
#pragma once

#include <cstddef>
#include <cstdint>

namespace samples {

// How the samples of a source are held in memory, one interleaved frame after another.
enum class TSampleKind {
    Signed16,    // std::int16_t: code = sample + 32768
    Unsigned16,  // std::uint16_t: the code itself
    Signed32,    // std::int32_t, left-justified (8- and 24-bit samples shifted up): scaled to 16 bits
    Float32,     // float, full scale at -1 and 1
    Float64,     // double, full scale at -1 and 1
};

std::size_t SampleBytes(TSampleKind kind);

// The code of one sample; clipped is set when the sample lay outside what 16 bits hold (a float beyond
// [-1, 1] or not a number, a 32-bit sample that rounds past 32767) and was clamped.
std::uint16_t CodeOfSigned16(std::int16_t sample);
std::uint16_t CodeOfSigned32(std::int32_t sample, bool& clipped);
std::uint16_t CodeOfFloat(double sample, bool& clipped);

// Turns count samples of kind, interleaved frames of channels (1 to 4), into FIFO words with file channel
// k on board channel k. count is a whole number of frames. Returns the number of clipped samples.
std::size_t SamplesToWords(TSampleKind kind, const void* samples, std::size_t count, int channels,
                           std::uint32_t* words);

}  // namespace samples
