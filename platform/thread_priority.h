// Time-critical priority for the calling thread, as far as the system allows: a refusal is a fact to
// record, not an error. Never prints.
#pragma once

#include <cstdint>

namespace platform {

struct PriorityGrant {
    enum Kind : std::int32_t {
        None,      // not asked yet, or nothing better was allowed
        RealTime,  // a real-time policy (Linux SCHED_FIFO) at level
        Nice,      // a raised share of the normal scheduler: level is the nice value
        Windows    // the Windows priority level
    };
    Kind kind = None;
    std::int32_t level = 0;
};

// The real-time level asked for on Linux: above every normal thread, below the kernel's own interrupt
// threads (SCHED_FIFO 50).
inline constexpr std::int32_t kStreamingRealTimeLevel = 40;

PriorityGrant RaiseCurrentThreadToTimeCritical() noexcept;

}  // namespace platform
