/*
 * Keeps the installed clock in one atomic function pointer. MonotonicNs calls whatever is
 * installed, and a replacement swaps it, with null meaning steady_clock's nanoseconds.
 */
#include "platform/monotonic_clock.h"

#include <atomic>
#include <chrono>

namespace platform {
namespace {

std::int64_t SystemNs() noexcept {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::atomic<MonotonicClock> current{SystemNs};

}  // namespace

// Relaxed, since the clock is replaced only while no stream runs.
std::int64_t MonotonicNs() noexcept { return current.load(std::memory_order_relaxed)(); }

MonotonicClock ReplaceMonotonicClock(MonotonicClock clock) noexcept {
    return current.exchange(clock != nullptr ? clock : SystemNs, std::memory_order_acq_rel);
}

}  // namespace platform
