// The streaming thread's clock: monotonic nanoseconds, read without a system call (the vDSO on Linux, the
// performance counter on Windows). Tests replace it, so that the figures timed by it are exact.
#pragma once

#include <cstdint>

namespace platform {

using MonotonicClock = std::int64_t (*)() noexcept;

// Nanoseconds since an arbitrary start.
std::int64_t MonotonicNs() noexcept;

// Installs clock (nullptr: the system's) and returns the one it replaced. Not for use while a stream runs.
MonotonicClock ReplaceMonotonicClock(MonotonicClock clock) noexcept;

}  // namespace platform
