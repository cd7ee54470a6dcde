// Windows has no real-time policy to measure under: a thread at normal priority sleeping on the steady
// clock, which the figures name as such.
#include <windows.h>

#include <chrono>
#include <thread>

#include "platform/wakeup_probe.h"

namespace platform::wakeup_sleep {

std::int64_t NowNs() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SleepUntil(std::int64_t deadlineNs) noexcept {
    std::this_thread::sleep_until(
        std::chrono::steady_clock::time_point(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::nanoseconds(deadlineNs))));
}

PriorityGrant RaisePriority() noexcept {
    return {PriorityGrant::Windows, static_cast<std::int16_t>(GetThreadPriority(GetCurrentThread()))};
}

}  // namespace platform::wakeup_sleep
