// One served board: its backend, the instrument's settings that every connection shares, the volt range
// and the connections' status registers, which the stream's own failures reach.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "scpi/instrument.h"
#include "scpi/instrument_state.h"
#include "scpi/period_pool.h"
#include "scpi/status_registers.h"
#include "scpi/volt_range.h"

namespace scpi {

class InstrumentService {
  public:
    InstrumentService(Instrument& instrument, VoltRange range, std::string version);

    Instrument& instrument() { return instrument_; }
    const BoardIdentity& identity() const { return identity_; }
    const VoltRange& range() const { return range_; }
    const std::string& version() const { return version_; }

    const InstrumentState& State() const { return state_; }
    InstrumentState Defaults() const;

    // Applies what staged changes from the shared state, all at once; on refusal nothing changes and the
    // reason is returned. The first change sends every setting, so that the backend's own defaults never
    // reach a channel.
    std::optional<Error> Commit(const InstrumentState& staged);

    // Room for an arbitrary period of this many samples, from the memory of periods no one holds any more.
    std::shared_ptr<std::vector<std::int16_t>> PeriodBuffer(std::size_t samples) {
        return periods_->Take(samples);
    }

    // Takes the backend's failures into every connection's error queue.
    void PumpEvents();
    void Attach(StatusRegisters& status);
    void Detach(StatusRegisters& status);

  private:
    Instrument& instrument_;
    VoltRange range_;
    std::string version_;
    BoardIdentity identity_;
    InstrumentState state_;
    bool sentEverything_ = false;
    std::vector<StatusRegisters*> attached_;
    std::shared_ptr<PeriodPool> periods_ = PeriodPool::Make();
};

}  // namespace scpi
