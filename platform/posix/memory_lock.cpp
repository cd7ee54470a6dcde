/*
 * Locks memory on Linux. It reads RLIMIT_MEMLOCK into the grant, calls mlockall only under an
 * unlimited limit or an effective CAP_IPC_LOCK, and reports mlockall's errno when the call fails.
 */
#include "platform/memory_lock.h"

#include <linux/capability.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {
namespace {

bool HasIpcLock() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    // Version 3 fills two 32-bit words; CAP_TO_INDEX picks the word and CAP_TO_MASK the bit. A
    // failed capget counts as no capability.
    if (syscall(SYS_capget, &header, data) != 0) return false;
    return (data[CAP_TO_INDEX(CAP_IPC_LOCK)].effective & CAP_TO_MASK(CAP_IPC_LOCK)) != 0;
}

}  // namespace

MemoryLockGrant LockProcessMemory() noexcept {
    MemoryLockGrant grant{MemoryLockGrant::Refused};
    rlimit limit{};
    bool unlimited = false;
    if (getrlimit(RLIMIT_MEMLOCK, &limit) == 0) {
        unlimited = limit.rlim_cur == RLIM_INFINITY;
        // KiB, capped at INT32_MAX - 1 so that a finite limit never reads as kUnlimited: 8388608
        // bytes gives 8192. If getrlimit fails, limitKiB stays kUnknown and only the capability
        // allows a try.
        grant.limitKiB =
            unlimited ? MemoryLockGrant::kUnlimited
                      : static_cast<std::int32_t>(std::min<rlim_t>(limit.rlim_cur / 1024, INT32_MAX - 1));
    }
    // Refused with error 0: the limit alone stopped it.
    if (!unlimited && !HasIpcLock()) return grant;
    if (mlockall(MCL_CURRENT | MCL_FUTURE) != 0) {
        grant.error = static_cast<std::int16_t>(errno);
        return grant;
    }
    grant.kind = MemoryLockGrant::Locked;
    return grant;
}

void UnlockProcessMemory() noexcept { munlockall(); }

}  // namespace platform
