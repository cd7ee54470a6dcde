// The rates --find-max-rate climbs: exact divisors of the base clock, about doubling, from the start rate
// (or the clock, if it is lower) up to the clock itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "session/max_rate.h"

namespace {

TEST(RateLadderTest, ExactDivisorsAboutDoublingUpToTheBaseClock) {
    const struct {
        std::uint32_t baseClock;
        std::vector<std::uint32_t> ladder;
    } cases[] = {
        {40000000,
         {125000, 250000, 500000, 1000000, 2000000, 4000000, 8000000, 13333333, 20000000, 40000000}},
        {1000000, {125000, 250000, 500000, 1000000}},
        {125000, {125000}},
        {100000, {100000}},  // below the start: the clock alone
        {1, {1}},
        {0, {}},  // no clock, nothing to try
        {33000000,
         {125000, 250000, 500000, 1000000, 1941176, 3666667, 6600000, 11000000, 16500000, 33000000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.baseClock);
        const std::vector<std::uint32_t> ladder = session::RateLadder(c.baseClock);
        EXPECT_EQ(ladder, c.ladder);
        for (const std::uint32_t rate : ladder) {
            const double divisor = static_cast<double>(c.baseClock) / rate;
            EXPECT_NEAR(divisor, std::round(divisor), std::round(divisor) * 1e-3) << "within the 0.1 % note";
        }
    }
}

}  // namespace
