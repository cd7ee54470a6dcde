// Conversions between nanoseconds and base-clock counts, at the extremes of clock rate and elapsed time.
#include "virtual_board/count_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

// kMax is both an extreme input and the value a saturated result must equal.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
// kFastest is the highest clock rate a 32-bit value holds.
constexpr std::uint32_t kFastest = std::numeric_limits<std::uint32_t>::max();

struct CountsCase {
    std::uint64_t ns;
    std::uint32_t clock;
    std::uint64_t counts;
};

// Ten hours at 40 MHz: 36e12 ns × 40e6 / 1e9 = 1.44e12 counts. In the century case, ns × clock
// (about 1.35e28) overflows 64 bits, while the result, about 1.35e19, still fits.
const CountsCase kCountsCases[] = {
    {1'000'000'000, 40'000'000, 40'000'000},
    {999'999'999, 40'000'000, 39'999'999},                                 // rounded down
    {36'000'000'000'000, 40'000'000, 1'440'000'000'000},                   // ten hours
    {3'153'600'000'000'000'000, kFastest, 13'544'608'861'512'000'000ull},  // a century at the fastest clock
    {kMax, kFastest, kMax},                                                // saturates
};

TEST(CountTimeTest, CountsInNanosecondsRoundDownWithoutOverflow) {
    for (const CountsCase& c : kCountsCases) {
        EXPECT_EQ(kvx::countsIn(c.ns, c.clock), c.counts) << c.ns << " ns at " << c.clock;
    }
}

struct ClockAndCounts {
    std::uint32_t clock;
    std::uint64_t counts;
};

const ClockAndCounts kRoundTrips[] = {
    {1, 1},
    {1, 18'000'000'000},
    {3, 1},
    {3, 7},
    {3, 12'345'678'901},
    {40'000'000, 1},
    {40'000'000, 1'000'000'000'000'000},
    {kFastest, 1},
    {kFastest, 7},
    {kFastest, 1'000'000'000'000'000},
};

// Each result must be the fewest nanoseconds that reach the counts: ns reaches them and ns − 1
// does not. For 1 count at 3 Hz, 1e9 / 3 = 333333333.3, which rounds up to 333333334; kMax counts
// at 1 Hz saturate at kMax.
TEST(CountTimeTest, NanosecondsForCountsAreTheFewestThatReachThem) {
    for (const auto& [clock, counts] : kRoundTrips) {
        const std::uint64_t ns = kvx::nanosecondsFor(counts, clock);
        EXPECT_GE(kvx::countsIn(ns, clock), counts) << counts << " counts at " << clock;
        EXPECT_LT(kvx::countsIn(ns - 1, clock), counts) << counts << " counts at " << clock;
    }
    EXPECT_EQ(kvx::nanosecondsFor(1, 3), 333'333'334u);
    EXPECT_EQ(kvx::nanosecondsFor(kMax, 1), kMax);
}

}  // namespace
