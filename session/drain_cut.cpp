#include "session/drain_cut.h"

#include <limits>

namespace session {

std::int64_t TDrainCut::Counter() {
    const std::int64_t now = ProcessDrainTimer().Counter();
    // Past any deadline that the wait took from this clock before the cut, the end of input's long drain
    // included, and still far from overflow.
    return cut_ ? now + std::numeric_limits<std::int64_t>::max() / 4 : now;
}

std::int64_t TDrainCut::Frequency() { return ProcessDrainTimer().Frequency(); }

void TDrainCut::SleepMs(std::uint32_t milliseconds) {
    if (!cut_ && stopRequested_ && stopRequested_()) cut_ = true;
    if (!cut_) ProcessDrainTimer().SleepMs(milliseconds);
}

}  // namespace session
