#include "cli/drain_cut.h"

#include <limits>

#include "platform/drain_clock.h"
#include "stream/stream_control.h"

namespace cli {
namespace {

// The clock's functions take no context: the one watch in force lives here, on the main thread.
struct Watch {
    StopSignals* stops = nullptr;
    const platform::DrainClock* inner = nullptr;
    bool cut = false;
};
Watch watch;

std::int64_t Counter() {
    const std::int64_t now = watch.inner->counter();
    // Past any deadline that the wait took from this clock before the cut, the end of input's long drain
    // included, and still far from overflow.
    return watch.cut ? now + std::numeric_limits<std::int64_t>::max() / 4 : now;
}

std::int64_t Frequency() { return watch.inner->frequency(); }

void SleepMs(std::uint32_t milliseconds) {
    if (!watch.cut && watch.stops->Wait(std::chrono::milliseconds(0))) watch.cut = true;
    if (!watch.cut) watch.inner->sleepMs(milliseconds);
}

constexpr platform::DrainClock kWatched{Counter, Frequency, SleepMs};

}  // namespace

DrainCut::DrainCut(StopSignals& stops) {
    watch = {&stops, &platform::CurrentDrainClock(), false};
    platform::ReplaceDrainClock(&kWatched);
}

DrainCut::~DrainCut() {
    platform::ReplaceDrainClock(watch.inner);
    watch = {};
}

bool DrainCut::Cut() const { return watch.cut; }

}  // namespace cli
