#include "drain_clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {
namespace {

std::int64_t SteadyCounter() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

std::int64_t SteadyFrequency() {
    using Period = std::chrono::steady_clock::period;
    return Period::den / Period::num;
}

void SleepMs(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

constexpr DrainClock kSystemClock{SteadyCounter, SteadyFrequency, SleepMs};
std::atomic<const DrainClock*> current{&kSystemClock};

}  // namespace

const DrainClock& CurrentDrainClock() { return *current.load(std::memory_order_acquire); }

const DrainClock* ReplaceDrainClock(const DrainClock* clock) {
    return current.exchange(clock != nullptr ? clock : &kSystemClock, std::memory_order_acq_rel);
}

}  // namespace platform
