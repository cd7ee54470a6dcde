// An instrument that records what the server asks of it, for the protocol and server tests: every batch
// in order, with figures, a summary and failures that the test sets.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "scpi/instrument.h"

namespace scpi_test {

class FakeInstrument final : public scpi::Instrument {
  public:
    scpi::BoardIdentity identity{"Virtual DAC 0", 0, 40'000'000, 100'000};

    scpi::BoardIdentity Identity() const override { return identity; }
    // Rates as a divisor of the base clock gives them.
    std::optional<double> FitWordRate(double requested) const override;
    std::optional<std::string> Apply(const scpi::InstrumentBatch& batch) override;
    scpi::StreamFigures Figures() const override;
    std::optional<std::string> SummaryJson() const override;
    std::string DriverPath() const override { return "/fake/libkorvex.so.1"; }
    std::vector<scpi::DeviceEvent> TakeEvents() override;

    // What a test sets.
    void Refuse(std::optional<std::string> text);  // Apply refuses with this text
    void SetFigures(const scpi::StreamFigures& figures);
    void SetSummary(std::optional<std::string> json);
    void Fail(scpi::DeviceEvent event);

    // What a test reads. The server tests read from another thread than the server's.
    std::vector<scpi::InstrumentBatch> Batches() const;
    std::size_t BatchCount() const;
    void ClearBatches();

  private:
    mutable std::mutex mutex_;
    std::optional<std::string> refusal_;
    scpi::StreamFigures figures_;
    std::optional<std::string> summary_;
    std::vector<scpi::InstrumentBatch> batches_;
    std::vector<scpi::DeviceEvent> events_;
};

}  // namespace scpi_test
