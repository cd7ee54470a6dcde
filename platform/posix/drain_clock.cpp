/*
 * Builds the system drain clock: steady_clock's ticks as the counter, the ticks per second from
 * its period, and sleep_for as the sleep.
 */
#include "platform/drain_clock.h"

#include <chrono>
#include <thread>

namespace platform {
namespace {

std::int64_t SteadyCounter() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

std::int64_t SteadyFrequency() {
    using Period = std::chrono::steady_clock::period;
    // A period of 1/1000000000 s gives 1000000000 counts per second.
    return Period::den / Period::num;
}

void SleepMs(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace

// constinit sets it up at compile time, so it is ready before any dynamic initialization.
constinit const DrainClock kSystemDrainClock{SteadyCounter, SteadyFrequency, SleepMs};

}  // namespace platform
