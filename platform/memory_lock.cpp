/*
 * Holds the memory-lock parts shared by every system: touching the stack so its pages exist in
 * advance, and turning a MemoryLockGrant into the words that SchedulingText appends.
 */
#include "platform/memory_lock.h"

#include <system_error>

namespace platform {

[[gnu::noinline]] void TouchStack() noexcept {
    // Volatile keeps the writes from being dropped, and noinline gives the array its own frame
    // below the caller's. The 1024-byte step is smaller than a page, so every page of the 128 KiB
    // gets a write.
    [[maybe_unused]] volatile unsigned char bytes[kStackTouch];
    for (std::size_t i = 0; i < kStackTouch; i += 1024) bytes[i] = 0;
}

std::string MemoryLockText(const MemoryLockGrant& grant) {
    switch (grant.kind) {
        case MemoryLockGrant::None:
            return {};
        case MemoryLockGrant::Locked:
            return "memory locked";
        case MemoryLockGrant::NotAvailable:
            return "memory not locked (not available on this system)";
        case MemoryLockGrant::Refused:
            break;
    }
    // Only Refused gets this far. A nonzero errno wins over the limit, so Refused with error 0 and
    // limitKiB 8192 reads "memory not locked (RLIMIT_MEMLOCK 8192 KiB)".
    if (grant.error != 0) {
        return "memory not locked (mlockall: " + std::generic_category().message(grant.error) + ")";
    }
    if (grant.limitKiB == MemoryLockGrant::kUnknown) return "memory not locked (RLIMIT_MEMLOCK unknown)";
    return "memory not locked (RLIMIT_MEMLOCK " + std::to_string(grant.limitKiB) + " KiB)";
}

}  // namespace platform
