/*
 * Turns a PriorityGrant, and optionally a MemoryLockGrant, into one line for the user. Nice and
 * Normal share their wording, with a suffix that tells how much real-time priority RLIMIT_RTPRIO
 * allowed.
 */
#include "platform/scheduling_text.h"

namespace platform {

namespace {

// The suffix has three forms: the limit unknown, the limit unlimited, or the number itself, as in
// RLIMIT_RTPRIO 0.
std::string RefusalText(std::int32_t rtprioLimit) {
    if (rtprioLimit == PriorityGrant::kRtprioUnknown) return " (real-time policy refused)";
    if (rtprioLimit == PriorityGrant::kRtprioUnlimited) {
        return " (real-time policy refused, RLIMIT_RTPRIO unlimited)";
    }
    return " (real-time policy refused, RLIMIT_RTPRIO " + std::to_string(rtprioLimit) + ")";
}

}  // namespace

std::string SchedulingText(const PriorityGrant& grant) {
    const std::string level = std::to_string(grant.level);
    switch (grant.kind) {
        case PriorityGrant::None:
            return "priority not set yet";
        case PriorityGrant::RealTime:
            return "real-time policy SCHED_FIFO, priority " + level;
        case PriorityGrant::Nice:
        case PriorityGrant::Normal:
            return "normal scheduler, nice " + level + RefusalText(grant.rtprioLimit);
        case PriorityGrant::Windows:
            return "Windows thread priority " + level;
    }
    // Reached only by a kind value outside the enum's named cases.
    return "unknown scheduling";
}

std::string SchedulingText(const PriorityGrant& grant, const MemoryLockGrant& memory) {
    const std::string locked = MemoryLockText(memory);
    // A memory grant never asked gives empty text and no comma. Otherwise the result reads, for
    // example, "normal scheduler, nice -5 (real-time policy refused, RLIMIT_RTPRIO 0), memory not
    // locked (RLIMIT_MEMLOCK 8192 KiB)".
    return locked.empty() ? SchedulingText(grant) : SchedulingText(grant) + ", " + locked;
}

}  // namespace platform
