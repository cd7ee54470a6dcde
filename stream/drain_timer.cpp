#include "stream/drain_timer.h"

#include "platform/drain_clock.h"

namespace {

// Reads the process's drain clock at each call, so that a test's replacement takes effect at once.
class ProcessTimer final : public TDrainTimer {
  public:
    std::int64_t Counter() override { return platform::CurrentDrainClock().counter(); }
    std::int64_t Frequency() override { return platform::CurrentDrainClock().frequency(); }
    void SleepMs(std::uint32_t milliseconds) override { platform::CurrentDrainClock().sleepMs(milliseconds); }
};

ProcessTimer processTimer;

}  // namespace

TDrainTimer& ProcessDrainTimer() { return processTimer; }
