/*
 * Holds the client-side model of the instrument and converts it for the backend. DefaultState
 * builds the reset state. GeneratorSettings turns one channel's volts and percentages into the
 * generator's codes and fractions. Changes compares two states into a batch of only the differing
 * channel settings, outputs and rate. SettingsConflict finds combinations of settings that no
 * single command rejects.
 */
#include "scpi/instrument_state.h"

#include <algorithm>

namespace scpi {

bool InstrumentBatch::Empty() const {
    // A batch is empty only when every channel setting, every output and the rate are all unset.
    const auto none = [](const auto& field) { return !field.has_value(); };
    return std::all_of(channels.begin(), channels.end(), none) &&
           std::all_of(outputs.begin(), outputs.end(), none) && !wordRate;
}

bool InstrumentState::AnyOutputOn() const {
    return std::find(outputs.begin(), outputs.end(), true) != outputs.end();
}

InstrumentState DefaultState(const VoltRange& range, double defaultWordRate, double fittedWordRate) {
    InstrumentState state;
    // Each channel gets half of MaxVpp: a range whose MaxVpp is 10 gives 5 Vpp. The outputs stay
    // off from the array's zero-initialisation.
    for (ChannelState& channel : state.channels) channel.amplitudeVpp = range.MaxVpp() / 2;
    state.wordRateRequested = defaultWordRate;
    state.wordRate = fittedWordRate;
    return state;
}

ChannelSettings GeneratorSettings(const ChannelState& channel, const VoltRange& range) {
    ChannelSettings settings;
    settings.function = channel.function;
    settings.frequencyHz = channel.frequencyHz;
    settings.amplitudeCode = range.AmplitudeCode(channel.amplitudeVpp);
    settings.offsetCode = range.OffsetCode(channel.offsetVolts);
    settings.phaseDeg = channel.phaseDeg;
    switch (channel.function) {
        case Waveform::kSquare:
            // Per cent becomes a fraction, so 25 becomes 0.25. Only the active waveform's duty or
            // symmetry is filled in.
            settings.duty = channel.squareDutyPct / 100;
            break;
        case Waveform::kPulse:
            settings.duty = channel.pulseDutyPct / 100;
            break;
        case Waveform::kRamp:
            settings.symmetry = channel.rampSymmetryPct / 100;
            break;
        default:
            break;
    }
    // Seed, sweep, burst and arbitrary period are copied whatever the function, not only for the
    // one that uses them.
    settings.seed = channel.seed;
    settings.sweep = channel.sweep;
    settings.burst = channel.burst;
    settings.arbitrary = channel.arbitrary;
    return settings;
}

InstrumentBatch Changes(const InstrumentState& from, const InstrumentState& to, const VoltRange& range,
                        bool everything) {
    InstrumentBatch batch;
    for (int n = 0; n < kChannels; ++n) {
        // A channel is resent whole: a change to its phase alone still sends all of its
        // GeneratorSettings.
        if (everything || !(from.channels[n] == to.channels[n]))
            batch.channels[n] = GeneratorSettings(to.channels[n], range);
        // Outputs are compared even when everything is set, so a full batch switches only the
        // outputs that changed.
        if (from.outputs[n] != to.outputs[n]) batch.outputs[n] = to.outputs[n];
    }
    // The rate is compared as an exact double, so any difference in the fitted value resends it.
    if (everything || from.wordRate != to.wordRate) batch.wordRate = to.wordRate;
    return batch;
}

std::string SettingsConflict(const InstrumentState& state) {
    for (int n = 0; n < kChannels; ++n) {
        const ChannelState& channel = state.channels[n];
        // Messages number channels from 1, so index 0 is SOURce1.
        const std::string source = "SOURce" + std::to_string(n + 1);
        if (channel.function == Waveform::kArbitrary && !channel.arbitrary)
            return source + " is ARBitrary without a period sent by DATA:ARBitrary";
        // Both ends of a logarithmic sweep must be above 0, and this is checked only while the
        // sweep is on.
        if (channel.sweep.on && channel.sweep.spacing == SweepSpacing::kLogarithmic &&
            (channel.sweep.startHz <= 0 || channel.sweep.stopHz <= 0))
            return source + " sweeps logarithmically from or to 0 Hz";
    }
    // The first conflict found is the one reported; an empty string means none.
    return {};
}

}  // namespace scpi
