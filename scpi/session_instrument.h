// The instrument on a board that the driver library lists, through the session layer: its identity, the
// rates its base clock gives, the driver library's path and the settings the server sends.
//
// This build has no waveform generator to stream the channels' settings with, so an output cannot be
// switched on: such a change is refused with nothing changed, and every other setting is kept.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/board_clock.h"
#include "scpi/instrument.h"

namespace scpi {

class SessionInstrument final : public Instrument {
  public:
    // Reads the board's name and its base clock (register 0x0C), nothing else: a server that starts
    // leaves a board's running output alone.
    SessionInstrument(std::int64_t board, std::string name);

    BoardIdentity Identity() const override;
    std::optional<double> FitWordRate(double requested) const override;
    std::optional<std::string> Apply(const InstrumentBatch& batch) override;
    StreamFigures Figures() const override;
    std::optional<std::string> SummaryJson() const override;
    std::string DriverPath() const override;
    std::vector<DeviceEvent> TakeEvents() override;

    // Stops a stream this instrument started with the ordinary stop sequence; nothing if none runs.
    void Stop();

  private:
    std::int64_t board_;
    std::string name_;
    board::TBoardClock clock_;
    std::array<ChannelSettings, kChannels> channels_{};
    std::optional<double> wordRate_;
};

}  // namespace scpi
