// Streams that start together: each streaming thread sets up, primes its FIFO and arms its interrupt as
// alone, then hands its board and divisor to the group and waits; once every member has, the coordinating
// thread writes all the divisors one right after another, with no other driver call between them, and
// lets the members go on into their loops. So the clocks start as close together as one register write
// after another allows.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/wake_signal.h"

class TClockStartGroup {
  public:
    // Throws std::system_error if the system has no handle for the release.
    explicit TClockStartGroup(std::size_t members);
    TClockStartGroup(const TClockStartGroup&) = delete;
    TClockStartGroup& operator=(const TClockStartGroup&) = delete;

    std::size_t Members() const noexcept { return members_; }

    // Streaming thread of member: its board and the divisor it would write; waits, without a lock, until
    // the coordinator has written every divisor (true, with when its own was written) or given up (false:
    // the member starts no clock). Once per member.
    bool ArmAndAwait(std::size_t member, std::int64_t board, std::uint32_t divisor,
                     std::int64_t& writtenNs) noexcept;
    // Streaming thread of member, on its way out: a member that never armed lets the coordinator give up
    // rather than wait for it. Does nothing once armed.
    void Leave(std::size_t member) noexcept;

    // Coordinating thread: waits until every member has armed or left (at most limit), then, if all armed,
    // writes their divisors in member order, one right after another, and lets them go (true); otherwise
    // lets them go without a clock (false).
    bool StartClocks(std::chrono::milliseconds limit = kArmLimit);
    static constexpr std::chrono::milliseconds kArmLimit{10000};

    // After StartClocks: when member's divisor was written, in monotonic nanoseconds, beside the first's;
    // none if the clocks were not started.
    std::optional<double> OffsetMicroseconds(std::size_t member) const;

  private:
    enum : int { kWaiting = 0, kArmed = 1, kGone = 2 };
    enum : int { kPending = 0, kStarted = 1, kCancelled = 2 };
    struct TMember {
        std::atomic<int> state{kWaiting};
        std::atomic<std::int64_t> board{0};
        std::atomic<std::uint32_t> divisor{0};
        std::atomic<std::int64_t> writtenNs{0};  // by the coordinator, before the release
    };
    void Release(int outcome) noexcept;

    const std::size_t members_;
    std::unique_ptr<TMember[]> member_;
    std::atomic<std::size_t> arrived_{0};  // members armed or gone
    std::atomic<int> released_{kPending};
    platform::TWakeSignal release_;  // given once, after released_ is set; never cleared
    static constexpr std::chrono::milliseconds kReleaseWait{1000};
};
