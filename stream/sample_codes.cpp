/*
 * Converts interleaved samples in five memory layouts into 16-bit DAC codes and packs each code
 * into a FIFO word tagged with its channel. SamplesToWords picks a per-kind code function and runs
 * it through one template loop, which counts the samples each code function reports as clipped.
 */
#include "stream/sample_codes.h"

#include <cmath>

#include "stream/fifo_word.h"
#include "stream/rounding.h"

namespace samples {
namespace {

// Sample i goes to channel i mod channels, starting at 0. The words buffer must hold count
// entries, and code is called as code(sample, clipFlag).
template <class Sample, class Code>
std::size_t Convert(const void* samples, std::size_t count, int channels, std::uint32_t* words, Code code) {
    const auto* in = static_cast<const Sample*>(samples);
    std::size_t clipped = 0;
    int channel = 0;
    for (std::size_t i = 0; i < count; ++i) {
        bool clip = false;
        words[i] = PackFIFOWord(0, static_cast<std::uint32_t>(channel), code(in[i], clip));
        clipped += clip;
        if (++channel == channels) channel = 0;
    }
    return clipped;
}

}  // namespace

std::size_t SampleBytes(TSampleKind kind) {
    switch (kind) {
        case TSampleKind::Signed16:
        case TSampleKind::Unsigned16:
            return 2;
        case TSampleKind::Signed32:
        case TSampleKind::Float32:
            return 4;
        case TSampleKind::Float64:
            return 8;
    }
    // Reached only for a value outside the enumerators.
    return 0;
}

// Computed in int, so it cannot overflow: -32768 gives 0, 0 gives 32768 and 32767 gives 65535.
std::uint16_t CodeOfSigned16(std::int16_t sample) { return static_cast<std::uint16_t>(sample + 32768); }

std::uint16_t CodeOfSigned32(std::int32_t sample, bool& clipped) {
    // Exact in long double: a 32-bit integer over 65536.
    std::int64_t value = stream::RoundHalfEven(static_cast<long double>(sample) / 65536);
    // Only the top end can clip: -2^31 / 65536 is exactly -32768, while 2147483647 / 65536 is
    // about 32767.99998 and rounds to 32768, which is clamped to 32767.
    clipped = value > 32767;
    if (clipped) value = 32767;
    return static_cast<std::uint16_t>(value + 32768);
}

std::uint16_t CodeOfFloat(double sample, bool& clipped) {
    // NaN fails both comparisons, so it counts as clipped.
    clipped = !(sample >= -1.0 && sample <= 1.0);
    // Not a number goes to mid-scale, and is counted with the clamped ones.
    const double x = std::isnan(sample) ? 0.0 : sample < -1.0 ? -1.0 : sample > 1.0 ? 1.0 : sample;
    // -1 gives 1, 0 gives 32768 and 1 gives 65535, so a float never produces code 0.
    return static_cast<std::uint16_t>(stream::RoundHalfEven(static_cast<long double>(x) * 32767 + 32768));
}

// An unknown kind writes nothing and returns 0.
std::size_t SamplesToWords(TSampleKind kind, const void* samples, std::size_t count, int channels,
                           std::uint32_t* words) {
    switch (kind) {
        case TSampleKind::Signed16:
            return Convert<std::int16_t>(samples, count, channels, words,
                                         [](std::int16_t s, bool&) { return CodeOfSigned16(s); });
        case TSampleKind::Unsigned16:
            // Unsigned samples are the codes themselves and never clip.
            return Convert<std::uint16_t>(samples, count, channels, words,
                                          [](std::uint16_t s, bool&) { return s; });
        case TSampleKind::Signed32:
            // CodeOfSigned32 already has the (sample, clipped) signature and is passed directly;
            // the Float32 lambda widens each float to double.
            return Convert<std::int32_t>(samples, count, channels, words, CodeOfSigned32);
        case TSampleKind::Float32:
            return Convert<float>(samples, count, channels, words,
                                  [](float s, bool& clip) { return CodeOfFloat(s, clip); });
        case TSampleKind::Float64:
            return Convert<double>(samples, count, channels, words, CodeOfFloat);
    }
    return 0;
}

}  // namespace samples
