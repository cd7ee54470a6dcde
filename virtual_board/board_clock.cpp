/*
 * Implements BoardClock. Board time is start_ counts at the steady-clock instant epoch_, and now()
 * adds the counts elapsed since then through countsIn. Every sum goes through addCapped, so board
 * time stops at kLatest. reset and setManual rebase start_ and epoch_, and whenReaches inverts the
 * mapping with nanosecondsFor.
 */
#include "virtual_board/board_clock.h"

#include <algorithm>

#include "virtual_board/count_time.h"

namespace kvx {

namespace {

using std::chrono::steady_clock;

// One hour in nanoseconds, the furthest whenReaches looks ahead.
constexpr std::uint64_t kHorizonNs = 3600ull * 1'000'000'000ull;

std::uint64_t nanosecondsBetween(steady_clock::time_point from, steady_clock::time_point to) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
    // A negative span gives 0, so board time never runs backwards.
    return ns > 0 ? static_cast<std::uint64_t>(ns) : 0;
}

std::uint64_t addCapped(std::uint64_t time, std::uint64_t counts) {
    // Clamping time first keeps the subtraction from wrapping. With time = kLatest - 5 and counts
    // = 10, the sum is capped at kLatest.
    return counts >= BoardClock::kLatest - std::min(time, BoardClock::kLatest) ? BoardClock::kLatest
                                                                               : time + counts;
}

}  // namespace

void BoardClock::reset(std::uint32_t counts_per_second) {
    counts_per_second_ = counts_per_second;
    manual_ = false;
    start_ = 0;
    epoch_ = steady_clock::now();
}

std::uint64_t BoardClock::now() const {
    if (manual_) return start_;
    return addCapped(start_, countsIn(nanosecondsBetween(epoch_, steady_clock::now()), counts_per_second_));
}

void BoardClock::setManual(bool manual) {
    if (manual == manual_) return;
    // now() is read while manual_ still holds the old mode, so board time at the switch is the
    // same in both modes.
    start_ = now();
    epoch_ = steady_clock::now();
    manual_ = manual;
}

void BoardClock::advance(std::uint64_t counts) { start_ = addCapped(start_, counts); }

BoardClock::TimePoint BoardClock::whenReaches(std::uint64_t count) const {
    const TimePoint real_now = steady_clock::now();
    // A count already reached at the epoch gives the epoch, an instant not in the future.
    if (count <= start_) return epoch_;
    const std::uint64_t ns = nanosecondsFor(count - start_, counts_per_second_);
    const std::uint64_t elapsed = nanosecondsBetween(epoch_, real_now);
    // Further than an hour past the current real time, the answer is capped at one hour from now.
    if (ns > elapsed + kHorizonNs) {
        return real_now + std::chrono::ceil<steady_clock::duration>(std::chrono::nanoseconds(kHorizonNs));
    }
    return epoch_ +
           std::chrono::ceil<steady_clock::duration>(std::chrono::nanoseconds(static_cast<std::int64_t>(ns)));
}

}  // namespace kvx
