#include "platform/drain_clock.h"

#include <atomic>

#if defined(_WIN32)
#include <windows.h>
#else
#include <chrono>
#include <thread>
#endif

namespace platform {
namespace {

#if defined(_WIN32)

std::int64_t SteadyCounter() {
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return count.QuadPart;
}

std::int64_t SteadyFrequency() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return frequency.QuadPart;
}

void SleepMs(std::uint32_t milliseconds) { Sleep(milliseconds); }

#else

std::int64_t SteadyCounter() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

std::int64_t SteadyFrequency() {
    using Period = std::chrono::steady_clock::period;
    return Period::den / Period::num;
}

void SleepMs(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

#endif

constexpr DrainClock kSystemClock{SteadyCounter, SteadyFrequency, SleepMs};
std::atomic<const DrainClock*> current{&kSystemClock};

}  // namespace

const DrainClock& CurrentDrainClock() { return *current.load(std::memory_order_acquire); }

const DrainClock* ReplaceDrainClock(const DrainClock* clock) {
    return current.exchange(clock != nullptr ? clock : &kSystemClock, std::memory_order_acq_rel);
}

}  // namespace platform
