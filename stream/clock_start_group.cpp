#include "stream/clock_start_group.h"

#include <thread>

#include "board/dac_registers.h"
#include "board/korvex.h"
#include "platform/monotonic_clock.h"

namespace {

// How often the coordinator looks for the members while they set up and prime.
constexpr std::chrono::microseconds kArmPoll{50};

}  // namespace

TClockStartGroup::TClockStartGroup(std::size_t members)
    : members_(members), member_(std::make_unique<TMember[]>(members)) {}

bool TClockStartGroup::ArmAndAwait(std::size_t member, std::int64_t board, std::uint32_t divisor,
                                   std::int64_t& writtenNs) noexcept {
    TMember& self = member_[member];
    self.board.store(board, std::memory_order_relaxed);
    self.divisor.store(divisor, std::memory_order_relaxed);
    int waiting = kWaiting;
    // Release: the coordinator that sees the member armed sees its board and divisor.
    if (!self.state.compare_exchange_strong(waiting, kArmed, std::memory_order_release)) return false;
    arrived_.fetch_add(1, std::memory_order_release);
    // A blocking wait on a system handle: no lock or allocation of ours. (MinGW's std::atomic::wait can
    // miss a notify_all and leave the member asleep for good.)
    int outcome;
    while ((outcome = released_.load(std::memory_order_acquire)) == kPending) release_.Wait(kReleaseWait);
    if (outcome != kStarted) return false;
    writtenNs = self.writtenNs.load(std::memory_order_relaxed);
    return true;
}

void TClockStartGroup::Leave(std::size_t member) noexcept {
    int waiting = kWaiting;
    if (member_[member].state.compare_exchange_strong(waiting, kGone, std::memory_order_release))
        arrived_.fetch_add(1, std::memory_order_release);
}

void TClockStartGroup::Release(int outcome) noexcept {
    released_.store(outcome, std::memory_order_release);
    release_.Signal();
}

bool TClockStartGroup::StartClocks(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (arrived_.load(std::memory_order_acquire) < members_) {
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(kArmPoll);
    }
    bool allArmed = true;
    for (std::size_t i = 0; i < members_; ++i)
        allArmed = allArmed && member_[i].state.load(std::memory_order_acquire) == kArmed;
    if (!allArmed) {
        // A member that arms after this finds the group given up, and starts no clock.
        for (std::size_t i = 0; i < members_; ++i) Leave(i);
        Release(kCancelled);
        return false;
    }
    // The divisor writes, one right after another: only a clock read between them, no driver call.
    for (std::size_t i = 0; i < members_; ++i) {
        TMember& m = member_[i];
        PIO_Out32(m.board.load(std::memory_order_relaxed), dac::RegRateDivisor,
                  m.divisor.load(std::memory_order_relaxed));
        m.writtenNs.store(platform::MonotonicNs(), std::memory_order_relaxed);
    }
    Release(kStarted);
    return true;
}

std::optional<double> TClockStartGroup::OffsetMicroseconds(std::size_t member) const {
    if (released_.load(std::memory_order_acquire) != kStarted || member >= members_) return std::nullopt;
    const std::int64_t first = member_[0].writtenNs.load(std::memory_order_relaxed);
    return static_cast<double>(member_[member].writtenNs.load(std::memory_order_relaxed) - first) / 1000;
}
