// What the streaming thread got when it asked for time-critical priority, in words for the user. One
// formatter for every front end.
#pragma once

#include <string>

#include "platform/memory_lock.h"
#include "platform/thread_priority.h"

namespace platform {

// For example "real-time policy SCHED_FIFO, priority 40" or "normal scheduler, nice 0 (real-time policy
// refused, RLIMIT_RTPRIO 0)".
std::string SchedulingText(const PriorityGrant& grant);
// The same, then whether the memory was locked: "real-time policy SCHED_FIFO, priority 40, memory locked".
std::string SchedulingText(const PriorityGrant& grant, const MemoryLockGrant& memory);

}  // namespace platform
