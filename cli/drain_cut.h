// A stop request during the stop sequence's drain wait cuts the wait short; the clock is still stopped
// after it. Works through the drain clock, so the stop sequence stays the window's.
#pragma once

#include "cli/stop_signals.h"

namespace cli {

// For its lifetime, the drain clock is the one installed before it, watched: each of the wait's pauses
// first looks for a stop request, and after one the clock reads as past any deadline. Main thread only;
// one at a time.
class DrainCut {
  public:
    explicit DrainCut(StopSignals& stops);
    ~DrainCut();
    DrainCut(const DrainCut&) = delete;
    DrainCut& operator=(const DrainCut&) = delete;

    // Whether a stop request cut the drain.
    bool Cut() const;
};

}  // namespace cli
