#include "session/drain_cut.h"

#include <limits>

namespace session {

std::int64_t TDrainCut::Counter() {
    const std::int64_t now = ProcessDrainTimer().Counter();
    if (!cut_) return now;
    // Past any deadline that a wait took from this clock before the cut, the end of input's long drain
    // included, and still far from overflow. A wait that began after the cut (the next stream's, or the
    // drain after the rest words' wait) took its deadline from this value: each read moves an hour on, so
    // the next read is past it, where its pauses no longer sleep.
    ++readsSinceCut_;
    return now + std::numeric_limits<std::int64_t>::max() / 4 + readsSinceCut_ * Frequency() * 3600;
}

std::int64_t TDrainCut::Frequency() { return ProcessDrainTimer().Frequency(); }

void TDrainCut::SleepMs(std::uint32_t milliseconds) {
    if (!cut_ && stopRequested_ && stopRequested_()) cut_ = true;
    if (!cut_) ProcessDrainTimer().SleepMs(milliseconds);
}

}  // namespace session
