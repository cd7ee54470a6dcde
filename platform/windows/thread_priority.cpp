/*
 * Asks Windows for time-critical priority. When that is refused, it reports the priority the
 * thread kept, as Normal.
 */
#include "platform/thread_priority.h"

#include <windows.h>

namespace platform {

PriorityGrant RaiseCurrentThreadToTimeCritical() noexcept {
    if (SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL)) {
        return {PriorityGrant::Windows, THREAD_PRIORITY_TIME_CRITICAL};
    }
    return {PriorityGrant::Normal, static_cast<std::int16_t>(GetThreadPriority(GetCurrentThread()))};
}

}  // namespace platform
