// The instrument on a board that the driver library lists, through the session layer and its generator:
// every stream has all four channels in its rotation (frame rate = word rate / 4), a channel whose output
// is off is held at mid-scale (amplitude and offset 0) while its phase runs on, the first output on runs
// the start sequence and the last off the stop sequence.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/board_clock.h"
#include "scpi/instrument.h"
#include "session/session_stream.h"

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
    // What became of the live changes of the running or last stream, in the order applied; from the
    // server's thread, or once it has ended.
    std::vector<generator::TChangeReport> ChangeReports();

  private:
    bool AnyOutputOn() const;
    std::optional<std::string> Start();
    std::optional<std::string> ApplyLive(const InstrumentBatch& batch);
    // A stream that ended by itself (a failed wait, an exception): its summary kept, its failure queued.
    void CollectEnded();

    std::int64_t board_;
    std::string name_;
    board::TBoardClock clock_;
    std::array<ChannelSettings, kChannels> channels_{};
    std::array<bool, kChannels> outputs_{};
    double wordRate_ = 0;
    std::unique_ptr<session::Stream> stream_;
    std::size_t shownWriteErrors_ = 0;
    std::uint64_t underruns_ = 0;  // dry wake-ups of the streams before the running one
    bool streamed_ = false;
    std::optional<std::string> lastSummary_;
    StreamFigures lastFigures_;
    std::vector<generator::TChangeReport> lastReports_;  // of the last stream, once stopped
    std::vector<DeviceEvent> events_;
};

}  // namespace scpi
