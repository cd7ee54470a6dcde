/*
 * Keeps one board's shared settings and turns a client's staged copy of them into backend batches.
 * Commit checks the staged state for conflicts, then sends only what differs, or everything on the
 * first successful commit. It adopts the staged state only once the backend accepts the batch.
 * PumpEvents drains the backend's events into every attached status register, which are held as
 * raw pointers until Detach removes them.
 */
#include "scpi/instrument_service.h"

#include <algorithm>
#include <utility>

namespace scpi {

InstrumentService::InstrumentService(Instrument& instrument, VoltRange range, std::string version)
    : instrument_(instrument), range_(range), version_(std::move(version)), identity_(instrument.Identity()) {
    // Defaults reads identity_ and range_, which are declared before state_ and so are already set
    // here.
    state_ = Defaults();
}

InstrumentState InstrumentService::Defaults() const {
    const double rate = identity_.defaultWordRate;
    // When the backend fits no rate, the requested rate also stands as the clocked one.
    return DefaultState(range_, rate, instrument_.FitWordRate(rate).value_or(rate));
}

std::optional<Error> InstrumentService::Commit(const InstrumentState& staged) {
    // An unchanged state returns before anything is sent, so sentEverything_ stays false and the
    // first real change is still sent in full.
    if (staged == state_) return std::nullopt;
    if (const std::string conflict = SettingsConflict(staged); !conflict.empty())
        return Error{ErrorCode::kSettingsConflict, conflict};
    const InstrumentBatch batch = Changes(state_, staged, range_, !sentEverything_);
    if (const auto refused = instrument_.Apply(batch)) return Error{ErrorCode::kExecutionError, *refused};
    // This is set only after Apply succeeds, so a refused first commit sends everything again next
    // time.
    sentEverything_ = true;
    state_ = staged;
    return std::nullopt;
}

void InstrumentService::PumpEvents() {
    for (DeviceEvent& event : instrument_.TakeEvents()) {
        ErrorCode code = ErrorCode::kFifoWriteFailed;
        // Any kind other than these two is reported as kFifoWriteFailed.
        if (event.kind == DeviceEvent::Kind::kInterruptWaitFailed) code = ErrorCode::kInterruptWaitFailed;
        if (event.kind == DeviceEvent::Kind::kStreamingThreadException)
            code = ErrorCode::kStreamingThreadException;
        for (StatusRegisters* status : attached_) status->Report(Error{code, event.text});
        // A stopped stream leaves every output off in the shared state, so the next Commit
        // compares the staged outputs against off.
        if (event.streamStopped) state_.outputs.fill(false);
    }
}

void InstrumentService::Attach(StatusRegisters& status) { attached_.push_back(&status); }

void InstrumentService::Detach(StatusRegisters& status) {
    attached_.erase(std::remove(attached_.begin(), attached_.end(), &status), attached_.end());
}

}  // namespace scpi
