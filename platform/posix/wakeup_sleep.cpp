// Absolute sleeps on the monotonic clock, as a periodic real-time task sleeps: a late wake-up does not
// shift the deadlines after it.
#include <cerrno>
#include <ctime>

#include "platform/wakeup_probe.h"
#if defined(__linux__)
#include <sys/prctl.h>
#endif

namespace platform::wakeup_sleep {

std::int64_t NowNs() noexcept {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

void SleepUntil(std::int64_t deadlineNs) noexcept {
    const timespec deadline{static_cast<time_t>(deadlineNs / 1000000000),
                            static_cast<long>(deadlineNs % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

PriorityGrant RaisePriority() noexcept {
#if defined(__linux__)
    // Should the real-time policy be refused, the normal scheduler's timer slack (50 us) would be counted
    // as lateness of the machine's: the least there is.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
#endif
    return RaiseCurrentThreadToTimeCritical();
}

}  // namespace platform::wakeup_sleep
