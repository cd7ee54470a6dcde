// A drain clock for streams in manual time: each millisecond the stop's waits sleep moves board 0 on by a
// millisecond of its base clock, so the FIFO plays out while the stop waits for it.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/drain_clock.h"
#include "virtual_board/korvex_virtual.h"

namespace board_drain_clock {

inline std::atomic<std::int64_t> nowUs{0};
inline std::atomic<std::uint64_t> countsPerMs{KVX_DEFAULT_BASE_CLOCK / 1000};

inline const platform::DrainClock kClock{[] { return nowUs.load(); }, [] { return std::int64_t{1000000}; },
                                         [](std::uint32_t ms) {
                                             nowUs += std::int64_t{ms} * 1000;
                                             KVX_AdvanceTime(0, std::uint64_t{ms} * countsPerMs.load());
                                         }};

// Installs it from 0 for a scope, and puts back the clock it replaced.
class Installed {
  public:
    Installed() : previous_(platform::ReplaceDrainClock(&kClock)) { nowUs = 0; }
    ~Installed() { platform::ReplaceDrainClock(previous_); }
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;

  private:
    const platform::DrainClock* previous_;
};

}  // namespace board_drain_clock
