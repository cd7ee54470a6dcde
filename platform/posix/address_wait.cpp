#include "platform/address_wait.h"

namespace platform {

// libstdc++ waits on a futex for an int on Linux, the value itself being the futex word.
void WaitWhileEqual(const std::atomic<int>& value, int expected) noexcept {
    while (value.load(std::memory_order_acquire) == expected) value.wait(expected, std::memory_order_acquire);
}

void WakeAllWaiters(std::atomic<int>& value) noexcept { value.notify_all(); }

}  // namespace platform
