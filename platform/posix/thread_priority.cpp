/*
 * Raises the calling thread as far as it is allowed, in steps. First it tries SCHED_FIFO at
 * kStreamingRealTimeLevel, then SCHED_FIFO at the RLIMIT_RTPRIO soft limit, then the lowest nice
 * value that RLIMIT_NICE permits. The grant records which step held, and after a real-time refusal
 * it also records the RTPRIO limit it read.
 */
#include "platform/thread_priority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace platform {

namespace {

bool TryRealTime(int level) {
    sched_param param{};
    param.sched_priority = level;
    // pthread_self makes this change the calling thread's policy only, not the process's.
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

}  // namespace

PriorityGrant RaiseCurrentThreadToTimeCritical() noexcept {
    // Root or CAP_SYS_NICE may take the level asked for; otherwise RLIMIT_RTPRIO caps it.
    if (TryRealTime(kStreamingRealTimeLevel)) return {PriorityGrant::RealTime, kStreamingRealTimeLevel};
    rlimit limit{};
    std::int32_t rtprio = PriorityGrant::kRtprioUnknown;
    if (getrlimit(RLIMIT_RTPRIO, &limit) == 0) {
        // Unlimited maps to kRtprioUnlimited; a finite limit is capped at INT32_MAX - 1 to stay
        // apart from it.
        rtprio = limit.rlim_cur == RLIM_INFINITY
                     ? PriorityGrant::kRtprioUnlimited
                     : static_cast<std::int32_t>(std::min<rlim_t>(limit.rlim_cur, INT32_MAX - 1));
        if (limit.rlim_cur > 0) {
            // A limit of 20 under a higher asked level tries 20; a limit above the asked level
            // tries that level again.
            const auto level =
                static_cast<std::int16_t>(std::min<rlim_t>(limit.rlim_cur, kStreamingRealTimeLevel));
            if (TryRealTime(level)) return {PriorityGrant::RealTime, level};
        }
    }
    // The normal scheduler: the lowest nice value RLIMIT_NICE allows (20 - limit), for this thread alone.
    const auto thread = static_cast<id_t>(syscall(SYS_gettid));
    const int current = getpriority(PRIO_PROCESS, thread);
    int best = current;
    if (getrlimit(RLIMIT_NICE, &limit) == 0) {
        // The nice limit is capped at 40, so that 20 - allowed stays between -20 and 20.
        // RLIMIT_NICE 25 gives -5, while a limit of 0 gives 20, which never lowers the current
        // value.
        const rlim_t allowed = std::min<rlim_t>(limit.rlim_cur, 40);
        best = std::min(current, 20 - static_cast<int>(allowed));
    }
    // Only a lower nice value is tried. If setpriority fails, the thread keeps its current value
    // and reports Normal.
    if (best < current && setpriority(PRIO_PROCESS, thread, best) == 0) {
        return {PriorityGrant::Nice, static_cast<std::int16_t>(best), rtprio};
    }
    return {PriorityGrant::Normal, static_cast<std::int16_t>(current), rtprio};
}

}  // namespace platform
