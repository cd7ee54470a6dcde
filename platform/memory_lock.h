// Keeping the process's memory in RAM while a stream runs, so that the streaming thread never waits for a
// page fault: mlockall where RLIMIT_MEMLOCK (or CAP_IPC_LOCK) allows it. A refusal is a fact to report,
// as a refused priority is, not an error. Never prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Eight bytes on an eight-byte boundary, so that a thread can publish it in one lock-free atomic store.
struct alignas(8) MemoryLockGrant {
    enum Kind : std::int16_t {
        None,         // not asked yet
        Locked,       // mlockall(MCL_CURRENT | MCL_FUTURE) succeeded
        Refused,      // not locked: error is mlockall's errno, or 0 where the limit forbade even trying
        NotAvailable  // the system has no such call here
    };
    Kind kind = None;
    std::int16_t error = 0;
    // RLIMIT_MEMLOCK's soft limit in KiB when it was asked (kUnlimited for none, kUnknown where none
    // could be read or none applies).
    std::int32_t limitKiB = kUnknown;

    static constexpr std::int32_t kUnknown = -1;
    static constexpr std::int32_t kUnlimited = INT32_MAX;
};

// Locks every page the process has and will have, if the limit allows all of it: with a finite
// RLIMIT_MEMLOCK and no CAP_IPC_LOCK it is not tried, since MCL_FUTURE would then make allocations beyond
// the limit fail.
MemoryLockGrant LockProcessMemory() noexcept;
// Undoes a lock that LockProcessMemory took.
void UnlockProcessMemory() noexcept;

// Writes to the next kStackTouch bytes of the calling thread's stack, so that their pages exist before
// the time-critical part begins.
inline constexpr std::size_t kStackTouch = 128 * 1024;
void TouchStack() noexcept;

// For example "memory locked" or "memory not locked (RLIMIT_MEMLOCK 8192 KiB)"; empty before it was asked.
std::string MemoryLockText(const MemoryLockGrant& grant);

}  // namespace platform
