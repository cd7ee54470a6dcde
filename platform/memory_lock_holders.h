// The process's memory lock shared by every stream that runs: mlockall is process-wide, so the first
// stream's set-up takes it and the last stream's end gives it up; one stream's stop never unlocks the
// pages of another that still runs.
#pragma once

#include "platform/memory_lock.h"

namespace platform {

// Becomes one more holder: locks the process's memory if no holder has it locked yet, and returns the
// grant in force (Locked, or why not). Only a Locked grant counts as a holder.
MemoryLockGrant HoldProcessMemoryLock() noexcept;
// Gives up a hold that HoldProcessMemoryLock granted as Locked (any other grant: nothing); the last
// holder's release unlocks.
void ReleaseProcessMemoryLock(const MemoryLockGrant& grant) noexcept;
// Holders now: for tests.
int ProcessMemoryLockHolders() noexcept;

}  // namespace platform
