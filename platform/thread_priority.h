// Time-critical priority for the calling thread, as far as the system allows: a refusal is a fact to
// record, not an error. Never prints.
#pragma once

#include <cstdint>

namespace platform {

// Eight bytes, so that a thread can publish it in one lock-free atomic store.
struct PriorityGrant {
    enum Kind : std::int16_t {
        None,      // not asked yet
        RealTime,  // a real-time policy (Linux SCHED_FIFO) at level
        Nice,      // the normal scheduler at a raised share: level is the nice value it got
        Normal,    // the normal scheduler, nothing better allowed: level is the nice value it kept
        Windows    // the Windows priority level
    };
    Kind kind = None;
    std::int16_t level = 0;
    // Linux, when the real-time policy was refused: the RLIMIT_RTPRIO soft limit in force then
    // (kRtprioUnlimited for no limit, kRtprioUnknown where none could be read or none applies).
    std::int32_t rtprioLimit = kRtprioUnknown;

    static constexpr std::int32_t kRtprioUnknown = -1;
    static constexpr std::int32_t kRtprioUnlimited = INT32_MAX;
};

// The real-time level asked for on Linux: above every normal thread, below the kernel's own interrupt
// threads (SCHED_FIFO 50).
inline constexpr std::int32_t kStreamingRealTimeLevel = 40;

PriorityGrant RaiseCurrentThreadToTimeCritical() noexcept;

}  // namespace platform
