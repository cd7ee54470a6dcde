// The clock and sleep of one stream's drain wait, as its stop uses them: by default the process's drain
// clock (platform/drain_clock.h, which tests replace); a front end may give a stream one of its own, for
// example one that a stop request cuts short.
#pragma once

#include <cstdint>

class TDrainTimer {
  public:
    virtual std::int64_t Counter() = 0;    // counts since an arbitrary start
    virtual std::int64_t Frequency() = 0;  // counts per second
    virtual void SleepMs(std::uint32_t milliseconds) = 0;

  protected:
    ~TDrainTimer() = default;
};

// The process's drain clock as a timer: what a stream without one of its own drains by.
TDrainTimer& ProcessDrainTimer();
