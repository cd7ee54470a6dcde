#include "platform/memory_lock_holders.h"

#include <mutex>

namespace platform {
namespace {

// Taken only at a stream's set-up and end, never while it refills.
std::mutex holdersLock;
int holders = 0;           // guarded by holdersLock
MemoryLockGrant locked{};  // guarded by holdersLock: the grant that the first holder got

}  // namespace

MemoryLockGrant HoldProcessMemoryLock() noexcept {
    std::lock_guard lock(holdersLock);
    if (holders == 0) {
        const MemoryLockGrant grant = LockProcessMemory();
        if (grant.kind != MemoryLockGrant::Locked) return grant;
        locked = grant;
    }
    ++holders;
    return locked;
}

void ReleaseProcessMemoryLock(const MemoryLockGrant& grant) noexcept {
    if (grant.kind != MemoryLockGrant::Locked) return;
    std::lock_guard lock(holdersLock);
    if (holders == 0) return;
    if (--holders == 0) UnlockProcessMemory();
}

int ProcessMemoryLockHolders() noexcept {
    std::lock_guard lock(holdersLock);
    return holders;
}

}  // namespace platform
