#include "scpi/session_instrument.h"

#include <utility>

#include "session/board_rate.h"
#include "stream/driver_library.h"
#include "stream/settings_ranges.h"

namespace scpi {

SessionInstrument::SessionInstrument(std::int64_t board, std::string name)
    : board_(board), name_(std::move(name)), clock_(session::ReadBoardClock(board)) {}

BoardIdentity SessionInstrument::Identity() const {
    // The fastest rate the window and the command line stream at: 31,250 frames per second of four
    // channels.
    return {name_, static_cast<std::int32_t>(board_), static_cast<double>(clock_.BaseClock()),
            static_cast<double>(settings::kSampleRate.max)};
}

std::optional<double> SessionInstrument::FitWordRate(double requested) const {
    const board::TRateFit fit = clock_.Fit(requested);
    if (fit.divisor == 0) return std::nullopt;
    return fit.achievedHz;
}

std::optional<std::string> SessionInstrument::Apply(const InstrumentBatch& batch) {
    for (const auto& output : batch.outputs) {
        if (output && *output)
            return "this build of dacstream-scpi has no waveform generator: no output can be switched on";
    }
    for (int n = 0; n < kChannels; ++n) {
        if (batch.channels[n]) channels_[n] = *batch.channels[n];
    }
    if (batch.wordRate) wordRate_ = batch.wordRate;
    return std::nullopt;
}

StreamFigures SessionInstrument::Figures() const { return {}; }

std::optional<std::string> SessionInstrument::SummaryJson() const { return std::nullopt; }

std::string SessionInstrument::DriverPath() const { return DriverLibraryPath(); }

std::vector<DeviceEvent> SessionInstrument::TakeEvents() { return {}; }

void SessionInstrument::Stop() {}

}  // namespace scpi
