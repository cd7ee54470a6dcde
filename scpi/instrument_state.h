// The instrument as its clients set it, in their units (hertz, volts, per cent), and how it becomes the
// generator's settings and the batch of a message's changes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scpi/instrument.h"
#include "scpi/volt_range.h"

namespace scpi {

struct ChannelState {
    Waveform function = Waveform::kSine;
    double frequencyHz = 1000;
    double amplitudeVpp = 1;
    double offsetVolts = 0;
    double phaseDeg = 0;
    double squareDutyPct = 50;
    double pulseDutyPct = 50;
    double rampSymmetryPct = 100;
    std::uint64_t seed = 0;
    Sweep sweep;
    Burst burst;
    std::shared_ptr<const std::vector<std::int16_t>> arbitrary;
    bool operator==(const ChannelState&) const = default;
};

struct InstrumentState {
    std::array<ChannelState, kChannels> channels;
    std::array<bool, kChannels> outputs{};
    double wordRateRequested = 0;
    double wordRate = 0;  // as the board clocks it
    bool AnyOutputOn() const;
    // Frames per second: every stream has all four channels in its rotation.
    double FrameRate() const { return wordRate / kChannels; }
    bool operator==(const InstrumentState&) const = default;
};

// *RST's state: every output off, the board's default rate, each channel a sine at its defaults with
// half the range peak to peak.
InstrumentState DefaultState(const VoltRange& range, double defaultWordRate, double fittedWordRate);

ChannelSettings GeneratorSettings(const ChannelState& channel, const VoltRange& range);

// What changed from one state to the next; with everything, every channel's settings and the rate.
InstrumentBatch Changes(const InstrumentState& from, const InstrumentState& to, const VoltRange& range,
                        bool everything);

// A conflict between settings that no one command shows: an arbitrary function without its period, a
// logarithmic sweep from or to 0 Hz. The text says which; empty if none.
std::string SettingsConflict(const InstrumentState& state);

}  // namespace scpi
