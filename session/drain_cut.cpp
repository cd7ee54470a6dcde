#include "session/drain_cut.h"

namespace session {

std::int64_t TDrainCut::Counter() {
    const std::int64_t now = ProcessDrainTimer().Counter();
    if (!cut_) return now;
    // Past any deadline taken from this clock, before the cut or after it (the drain of a stream stopped
    // after the one that was cut): each read after the cut is a step further on than the one before, and a
    // step is longer than any drain's limit (2^52 counts: 52 days at 1 GHz). A stop reads it a few times a
    // stream, far from overflow.
    ++readsSinceCut_;
    return now + readsSinceCut_ * (std::int64_t{1} << 52);
}

std::int64_t TDrainCut::Frequency() { return ProcessDrainTimer().Frequency(); }

void TDrainCut::SleepMs(std::uint32_t milliseconds) {
    if (!cut_ && stopRequested_ && stopRequested_()) cut_ = true;
    if (!cut_) ProcessDrainTimer().SleepMs(milliseconds);
}

}  // namespace session
