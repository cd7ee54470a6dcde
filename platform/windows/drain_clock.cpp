/*
 * Builds the system drain clock from the performance counter, its frequency in ticks per second,
 * and a millisecond Sleep. Being constinit, it is ready before any dynamic initializer runs.
 */
#include "platform/drain_clock.h"

#include <windows.h>

namespace platform {
namespace {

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

}  // namespace

constinit const DrainClock kSystemDrainClock{SteadyCounter, SteadyFrequency, SleepMs};

}  // namespace platform
