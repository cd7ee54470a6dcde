// The clock and sleep of the stop sequence's drain wait: a monotonic high-resolution counter with its
// frequency, and a millisecond sleep. Tests replace them so that the time limit is tested without waiting.
#pragma once

#include <cstdint>

namespace platform {

struct DrainClock {
    std::int64_t (*counter)();    // counts since an arbitrary start
    std::int64_t (*frequency)();  // counts per second
    void (*sleepMs)(std::uint32_t milliseconds);
};

// The system's own: its steady high-resolution counter and its millisecond sleep.
extern const DrainClock kSystemDrainClock;

const DrainClock& CurrentDrainClock();
// Installs clock (nullptr: the system's) and returns the one it replaced. Not for use while a stop runs.
const DrainClock* ReplaceDrainClock(const DrainClock* clock);

}  // namespace platform
