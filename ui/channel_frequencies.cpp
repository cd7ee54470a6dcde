/*
 * Turns a base clock, sample rate and samples per wave into the channels' nominal frequencies,
 * using the board's achievable rate once a clock is known.
 */
#include "ui/channel_frequencies.h"

#include "stream/stream_state.h"

std::optional<TChannelFrequencies> ChannelFrequencies(std::uint32_t baseClock, std::uint32_t sampleRate,
                                                      std::uint32_t waveSamples) {
    TChannelFrequencies frequencies;
    frequencies.WordsPerSecond = sampleRate;
    if (baseClock != 0) {
        const std::uint32_t divisor = RateDivisor(baseClock, sampleRate);
        if (divisor == 0) return std::nullopt;
        // The board runs at base clock over a whole divisor, so this rate can differ from the
        // slider's.
        frequencies.WordsPerSecond = static_cast<long double>(baseClock) / divisor;
        frequencies.AtBoardRate = true;
    }
    if (frequencies.WordsPerSecond == 0 || waveSamples == 0) return std::nullopt;
    // For example, 1000 words/s and 100 samples per wave give 2.5 Hz on channel 0 and 0.625 Hz on
    // channel 3.
    for (std::size_t ch = 0; ch < frequencies.Hertz.size(); ++ch)
        frequencies.Hertz[ch] =
            frequencies.WordsPerSecond / (4.0L * waveSamples * static_cast<long double>(ch + 1));
    return frequencies;
}
