#include "platform/memory_lock.h"

namespace platform {

// Windows locks pages only within the working set's minimum, page range by page range: no equivalent of
// locking a whole process, present and future.
MemoryLockGrant LockProcessMemory() noexcept { return {MemoryLockGrant::NotAvailable}; }
void UnlockProcessMemory() noexcept {}

}  // namespace platform
