// A drain clock for tests: time moves only when the drain wait sleeps, one millisecond a sleep.
#pragma once

#include <cstdint>

namespace fake_drain_clock {

// Installs the fake with its counter at 0, in microseconds; the destructor puts the system's back.
class Installed {
  public:
    Installed();
    ~Installed();
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;
};

std::int64_t ElapsedMicroseconds();
std::int64_t Sleeps();

}  // namespace fake_drain_clock
