// Blocks a thread until another changes a 32-bit value, with no lock and no allocation: a futex on Linux,
// WaitOnAddress on Windows. std::atomic<int>::wait is not used for it because MinGW's library implements
// it with a shared table of condition variables that can miss a notify_all and leave the waiter asleep.
#pragma once

#include <atomic>

namespace platform {

// Returns once value is no longer expected (at once if it is not). A spurious return is possible only
// inside; the caller sees value != expected.
void WaitWhileEqual(const std::atomic<int>& value, int expected) noexcept;

// Wakes every thread in WaitWhileEqual on value; call it after changing value.
void WakeAllWaiters(std::atomic<int>& value) noexcept;

}  // namespace platform
