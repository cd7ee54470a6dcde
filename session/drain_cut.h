// A drain wait that a stop request cuts short: the process's drain clock, watched. Each of the wait's
// pauses first asks whether a stop was requested; after one the clock reads as past any deadline, and the
// clock is stopped at once. Given to one stream for its stop (TStream::SetDrainTimer), so that several
// streams never share it.
#pragma once

#include <functional>

#include "stream/drain_timer.h"

namespace session {

class TDrainCut final : public TDrainTimer {
  public:
    // stopRequested: whether a stop request has come, asked on the stopping thread.
    explicit TDrainCut(std::function<bool()> stopRequested) : stopRequested_(std::move(stopRequested)) {}

    std::int64_t Counter() override;
    std::int64_t Frequency() override;
    void SleepMs(std::uint32_t milliseconds) override;

    // Whether a stop request cut the drain.
    bool Cut() const noexcept { return cut_; }

  private:
    std::function<bool()> stopRequested_;
    bool cut_ = false;
    std::int64_t readsSinceCut_ = 0;
};

}  // namespace session
