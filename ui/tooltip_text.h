// The tooltips of the main window's labels, which tell what the labels cannot: the rate the board really
// runs at, the channels' frequencies, and how the stream fares. Plain text, lines ending in "\n".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// SampleRateLabel: base clock / the divisor RateDivisor gives, in words per second.
std::string SampleRateToolTip(std::uint32_t baseClock, std::uint32_t sampleRate);

// WaveSamplesLabel: each channel's nominal frequency, rate / (4 × waveSamples × (ch + 1)), at the board's
// rate once a base clock is known, else at the slider's.
std::string WaveSamplesToolTip(std::uint32_t baseClock, std::uint32_t sampleRate, std::uint32_t waveSamples);

// What OutCountLabel's tooltip tells about a stream, running or stopped.
struct TStreamFacts {
    std::int32_t FIFOSize = 0;
    std::uint32_t BaseClock = 0;
    std::uint32_t SampleRate = 0;
    std::string Scheduling;  // platform::SchedulingText of the worker's grant
    std::uint32_t DryWakeups = 0;
    std::optional<std::int32_t> EndedByItself;  // the worker's result, if it ended without a stop request
};
std::string OutCountToolTip(const TStreamFacts& facts);

// A real number with at most `decimals` decimals, trailing zeros dropped ("9.766", "125000").
std::string PlainReal(long double value, int decimals);
