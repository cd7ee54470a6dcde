// The tooltips of the main window's labels, which tell what the labels cannot: the rate the board really
// runs at, the channels' frequencies, and how the stream fares. Plain text, lines ending in "\n".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stream/stream_report.h"
#include "ui/driver_capture.h"

// DeviceCombo: the driver library the boards come from and, where it tells, what each board's capture
// does.
std::string DeviceToolTip(const std::string& driverLibrary, const std::vector<TBoardCapture>& captures);

// SampleRateLabel: base clock / the divisor RateDivisor gives, in words per second.
std::string SampleRateToolTip(std::uint32_t baseClock, std::uint32_t sampleRate);

// WaveSamplesLabel: each channel's nominal frequency, rate / (4 × waveSamples × (ch + 1)), at the board's
// rate once a base clock is known, else at the slider's.
std::string WaveSamplesToolTip(std::uint32_t baseClock, std::uint32_t sampleRate, std::uint32_t waveSamples);

// One channel's line of that tooltip, also its legend in the scope: "channel 0: 9.766 Hz".
std::string ChannelFrequencyText(int channel, long double hertz);

// OutCountLabel: how the stream fares, running or stopped. The latency line is at the settings' rate
// (baseClock, sampleRate), as the other two tooltips are, so that it tells of the next stream too.
std::string OutCountToolTip(const TStreamReport& report, std::uint32_t baseClock, std::uint32_t sampleRate);

// The word count's line on the margin: "Closest to empty: 1536 words (12.3 ms at 125000 words/s)".
std::string MarginToolTipLine(const TStreamReport::TMargin& margin);

// A real number with at most `decimals` decimals, trailing zeros dropped ("9.766", "125000").
std::string PlainReal(long double value, int decimals);
