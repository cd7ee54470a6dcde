// One board's time in base-clock counts. In real time it follows the steady clock from an epoch; in
// manual time it stands still until advanced. Switching keeps it continuous.
#pragma once

#include <chrono>
#include <cstdint>

namespace kvx {

class BoardClock {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Board time stops here, so that a tick time (time + divisor) can never overflow.
    static constexpr std::uint64_t kLatest = UINT64_MAX / 2;

    // Time 0 now, in real time.
    void reset(std::uint32_t counts_per_second);
    std::uint32_t countsPerSecond() const { return counts_per_second_; }
    bool manual() const { return manual_; }

    std::uint64_t now() const;
    void setManual(bool manual);
    // Moves board time ahead; in real time the board then runs that far ahead of the steady clock.
    void advance(std::uint64_t counts);
    // In real time: the earliest steady-clock instant at which now() reaches count, capped at an hour
    // from now (a caller sleeping that long just looks again).
    TimePoint whenReaches(std::uint64_t count) const;

  private:
    std::uint32_t counts_per_second_ = 1;
    bool manual_ = false;
    std::uint64_t start_ = 0;  // board time at epoch_ in real time; the standing time in manual time
    TimePoint epoch_{};
};

}  // namespace kvx
