// The channels' nominal frequencies as numbers, for the samples/wave tooltip and the scope's legend to
// format each in its own place: channel ch runs at rate / (4 × waveSamples × (ch + 1)).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

struct TChannelFrequencies {
    long double WordsPerSecond = 0;  // the board's rate once a base clock is known, else the slider's
    bool AtBoardRate = false;
    std::array<long double, 4> Hertz{};
};

// At the board's rate (base clock / RateDivisor) once a base clock is known, else at the slider's; nothing
// while the clock would stand (divisor 0, rate 0 or no samples per wave).
std::optional<TChannelFrequencies> ChannelFrequencies(std::uint32_t baseClock, std::uint32_t sampleRate,
                                                      std::uint32_t waveSamples);
