/*
 * Checks cli::FitRate's divisor, rate and error against fixed clocks and rates, and how
 * cli::NearestRatesText words the rates beside an asked one. Each FitCase row is one fit, named in
 * the output by PrintTo.
 */
#include "cli/board_rate.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// One row: the clock and the asked rate going in, the divisor and the achieved rate expected. A
// divisor of 0 means no rate fits, and then the achieved rate is 0.
struct FitCase {
    std::uint32_t baseClock;
    double requestedHz;
    std::uint32_t divisor;
    double achievedHz;
};

// Names the case in the test's name.
void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.baseClock << " Hz clock, " << c.requestedHz << " words/s";
}

class FitRateTest : public testing::TestWithParam<FitCase> {};

// The divisor is the stream start's Round(base clock / rate), halves to even.
TEST_P(FitRateTest, GivesTheStreamStartsDivisorAndItsRate) {
    const FitCase c = GetParam();
    const cli::RateFit fit = cli::FitRate(c.baseClock, c.requestedHz);
    EXPECT_EQ(fit.divisor, c.divisor);
    EXPECT_DOUBLE_EQ(fit.achievedHz, c.achievedHz);
    if (c.divisor != 0) {
        // Only for a real divisor: with divisor 0 the achieved rate is 0, and for an asked rate of
        // 0 the expression divides by zero.
        EXPECT_NEAR(fit.errorPpm, (c.achievedHz - c.requestedHz) / c.requestedHz * 1e6, 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, FitRateTest,
                         testing::Values(FitCase{40000000, 10000, 4000, 10000},
                                         FitCase{40000000, 40000000, 1, 40000000},
                                         FitCase{25, 10, 2, 12.5},           // 2.5 goes to the even neighbour
                                         FitCase{35, 10, 4, 8.75},           // 3.5 likewise
                                         FitCase{40000000, 90000000, 0, 0},  // above twice the clock
                                         FitCase{40000000, 0, 0, 0}, FitCase{0, 1000, 0, 0}));

TEST(NearestRatesText, NamesTheRatesOnEitherSide) {
    // 40000000 / 192000 is 208.33, so divisors 209 and 208 give the two rates named; an exact fit
    // names one rate.
    EXPECT_EQ(cli::NearestRatesText(40000000, 192000), "191387.6 words/s or 192307.7 words/s");
    EXPECT_EQ(cli::NearestRatesText(40000000, 10000), "10000.0 words/s");
    EXPECT_EQ(cli::NearestRatesText(40000000, 90000000), "40000000.0 words/s");
    EXPECT_EQ(cli::NearestRatesText(0, 1000), "");
}

}  // namespace
