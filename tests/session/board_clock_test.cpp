/*
 * Tests how board::TBoardClock turns a requested word rate into an integer divisor of its base
 * clock and back, and the texts of the session layer's rate checks built on it. Parameterised
 * cases check Fit, DivisorFor and RateHz against each other. The other tests check the
 * nearest-rate text, the optional exact rates, the FIFO play-out time, the ppm error, and which
 * rates the session functions accept, note or refuse, with their full messages.
 */
#include "board/board_clock.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "session/board_rate.h"

namespace {

// One fit: the clock and request, and the divisor and rate expected; divisor 0 means no divisor
// fits and the rate is 0.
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
    const board::TBoardClock clock(c.baseClock);
    const board::TRateFit fit = clock.Fit(c.requestedHz);
    EXPECT_EQ(fit.divisor, c.divisor);
    EXPECT_DOUBLE_EQ(fit.achievedHz, c.achievedHz);
    // With divisor 0 the achieved rate is 0, and for a request of 0 the ppm formula would divide
    // by zero, so only divisor and rate are checked. Example: a 25 Hz clock asked for 10 gives
    // 2.5, divisor 2, 12.5, +250000 ppm.
    if (c.divisor != 0) {
        EXPECT_NEAR(fit.errorPpm, (c.achievedHz - c.requestedHz) / c.requestedHz * 1e6, 1e-6);
        // The cast is exact because every request in the cases is a whole number.
        EXPECT_EQ(clock.DivisorFor(static_cast<std::uint32_t>(c.requestedHz)), c.divisor)
            << "the fit and the stream's divisor agree";
        EXPECT_EQ(clock.RateHz(fit.divisor), fit.achievedHz);
    }
}

// 40000000 / 90000000 is about 0.44, which rounds to divisor 0.
INSTANTIATE_TEST_SUITE_P(Rates, FitRateTest,
                         testing::Values(FitCase{40000000, 10000, 4000, 10000},
                                         FitCase{40000000, 40000000, 1, 40000000},
                                         FitCase{25, 10, 2, 12.5},           // 2.5 goes to the even neighbour
                                         FitCase{35, 10, 4, 8.75},           // 3.5 likewise
                                         FitCase{40000000, 90000000, 0, 0},  // above twice the clock
                                         FitCase{40000000, 0, 0, 0}, FitCase{0, 1000, 0, 0}));

TEST(NearestRatesText, NamesTheRatesOnEitherSide) {
    // 40000000 / 192000 = 208.33: divisors 209 and 208 give 191387.6 and 192307.7. An exact
    // divisor gives one rate, a rate above the clock only the clock itself (divisor 1), and a zero
    // clock no text.
    EXPECT_EQ(board::TBoardClock(40000000).NearestRatesText(192000), "191387.6 words/s or 192307.7 words/s");
    EXPECT_EQ(board::TBoardClock(40000000).NearestRatesText(10000), "10000.0 words/s");
    EXPECT_EQ(board::TBoardClock(40000000).NearestRatesText(90000000), "40000000.0 words/s");
    EXPECT_EQ(board::TBoardClock(0).NearestRatesText(1000), "");
}

// The figures that several front ends show, from one value: a stopped clock has no rate, and the
// play-out time of the default FIFO at the window's rate is 819.2 ms.
TEST(BoardClock, RateAndPlayOutOfADivisor) {
    const board::TBoardClock clock(40000000);
    EXPECT_FALSE(clock.RateHz(0));
    EXPECT_FALSE(clock.ExactRateHz(0));
    EXPECT_FALSE(clock.ExactRateFor(90000000)) << "a divisor of 0 stops the clock";
    // 40000000 / 125000 = 320 exactly, so the exact rate equals the request.
    EXPECT_EQ(*clock.ExactRateFor(125000), 125000.0L);
    // 8192 words at divisor 4000 of 40 MHz: 8192 × 4000 / 40000000 = 0.8192 s.
    EXPECT_DOUBLE_EQ(clock.PlayOutSeconds(8192, 4000), 0.8192);
    // (10010 − 10000) / 10000 × 1e6 = 1000 ppm.
    EXPECT_DOUBLE_EQ(board::TBoardClock::ErrorPpm(10010, 10000), 1000);
}

struct CheckCase {
    std::uint32_t baseClock;
    std::uint32_t rate;
    bool above;
    bool mismatch;
};

// A rate above the base clock is refused; one the divisors miss by more than 0.1 % is said.
TEST(SessionRateCheck, AboveTheClockAndMismatch) {
    // 15000000 gives 40000000 / 15000000 = 2.67, divisor 3, 13333333.3 words/s, −11.11 %: within
    // the clock but past the 0.1 % note. The mismatch is checked only for rates not above the
    // clock.
    for (const CheckCase c :
         {CheckCase{40000000, 10000, false, false}, CheckCase{40000000, 40000000, false, false},
          CheckCase{40000000, 40000001, true, true}, CheckCase{40000000, 15000000, false, true},
          CheckCase{40000000, 125000, false, false}}) {
        const board::TBoardClock clock(c.baseClock);
        EXPECT_EQ(!session::RateAboveClockText(c.rate, clock).empty(), c.above) << c.rate;
        if (!c.above) {
            EXPECT_EQ(!session::RateMismatchText(c.rate, clock).empty(), c.mismatch) << c.rate;
        }
    }
    EXPECT_EQ(session::RateMismatchText(15000000, board::TBoardClock(40000000)),
              "the board clocks 40000000 / 3 = 13333333.3 words/s, -11.11 % from the 15000000 asked for");
}

// The rule of every source: within 1 % of a rate the board clocks, or refused naming the nearest.
TEST(SessionRateCheck, ACosineRateMustComeWithinOnePercent) {
    // 30000000 rounds to divisor 1, 40 MHz, +33 %, so it is refused naming divisors 2 and 1;
    // 15000000 rounds to 3 and names 3 and 2; 150000 rounds 266.67 to 267, 149812.7 words/s,
    // within 1 %.
    const board::TBoardClock clock(40000000);
    const struct {
        std::uint32_t rate;
        std::string refused;  // empty: accepted
    } cases[] = {
        {10000, ""},
        {150000, ""},  // -0.12 %, said
        {40000000, ""},
        {30000000,
         "30000000 words/s is not within 1 % of a rate that board 3 can clock (base clock 40000000 Hz); the "
         "nearest: 20000000.0 words/s or 40000000.0 words/s"},
        {15000000,
         "15000000 words/s is not within 1 % of a rate that board 3 can clock (base clock 40000000 Hz); the "
         "nearest: 13333333.3 words/s or 20000000.0 words/s"},
        {1, ""},  // divisor 40000000
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(session::RateOutOfReachText(c.rate, clock, 3), c.refused);
    }
}

TEST(SessionRateCheck, PlayedFramesWithinOnePercent) {
    const board::TBoardClock clock(40000000);
    // 48000 frames of 2 channels is 96000 words/s: 40000000 / 96000 = 416.67, divisor 417, 95923.3
    // words/s, −799 ppm, under the 0.1 % note.
    const session::FrameRateFit fit = session::FitFrameRate(clock, 0, 48000, 2);
    EXPECT_TRUE(fit.error.empty()) << fit.error;
    EXPECT_EQ(fit.wordRate, 96000u);
    EXPECT_EQ(fit.note, "") << "-799 ppm is within 0.1 %";
    // With 4 channels, 192000 words/s: 208.33 rounds to 208, 192307.7 words/s, 48076.9 frames/s,
    // +1602.6 ppm, over 0.1 % but within 1 %, so noted and not refused.
    EXPECT_EQ(session::FitFrameRate(clock, 0, 48000, 4).note,
              "the board clocks 40000000 / 208 = 48076.9 frames/s (4 channels), +1602.6 ppm from the 48000 "
              "asked for");
    // 15000000 frames of one channel misses by 11 %, so it is refused with no word rate, and the
    // error names board 1 and the neighbouring frame rates.
    const session::FrameRateFit far = session::FitFrameRate(clock, 1, 15000000, 1);
    EXPECT_EQ(far.wordRate, 0u);
    EXPECT_NE(far.error.find("board 1"), std::string::npos) << far.error;
    EXPECT_NE(far.error.find("the nearest: 13333333.333 or 20000000.000 frames/s"), std::string::npos)
        << far.error;
}

}  // namespace
