#include "platform/address_wait.h"

#include <windows.h>

namespace platform {

static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free,
              "WaitOnAddress compares the atomic's bytes in place");

void WaitWhileEqual(const std::atomic<int>& value, int expected) noexcept {
    // WaitOnAddress returns at once if the value differs, and may wake without a change: so the loop.
    while (value.load(std::memory_order_acquire) == expected)
        WaitOnAddress(const_cast<std::atomic<int>*>(&value), &expected, sizeof expected, INFINITE);
}

void WakeAllWaiters(std::atomic<int>& value) noexcept { WakeByAddressAll(&value); }

}  // namespace platform
