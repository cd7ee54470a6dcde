/*
 * Holds the process-wide drain clock, the system one until replaced.
 */
#include "platform/drain_clock.h"

#include <atomic>

namespace platform {
namespace {

std::atomic<const DrainClock*> current{&kSystemDrainClock};

}  // namespace

const DrainClock& CurrentDrainClock() { return *current.load(std::memory_order_acquire); }

const DrainClock* ReplaceDrainClock(const DrainClock* clock) {
    // A null clock puts back the system one; the clock returned lets a caller restore it.
    return current.exchange(clock != nullptr ? clock : &kSystemDrainClock, std::memory_order_acq_rel);
}

}  // namespace platform
