/*
 * Checks that StreamState.SetRate writes the base clock divided by the sample rate, rounded to
 * nearest with halves going to the even neighbour, as one 32-bit write to the rate divisor
 * register of the board BoardIndex selects. Each case sets clock and rate on board 1 of two, calls
 * SetRate, then reads both boards' access logs. A zero clock or a zero rate gives divisor 0.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/dac_registers.h"
#include "stream/stream_state.h"
#include "tests/support/virtual_boards.h"
#include "virtual_board/korvex_virtual.h"

namespace {

struct RateCase {
    std::uint32_t baseClock;
    std::uint32_t sampleRate;
    std::uint32_t divisor;
};

class SetRateTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(SetRateTest, WritesTheRoundedQuotientToTheRateDivisor) {
    ASSERT_EQ(virtual_boards::Configure({.boards = 2}), 0);
    StreamState.BoardIndex = 1;
    StreamState.BaseClock = GetParam().baseClock;
    StreamState.SampleRate = GetParam().sampleRate;

    StreamState.SetRate();

    // Four slots, so a stray extra write shows in the size check instead of passing unseen.
    std::vector<KVX_LogEntry> log(4);
    log.resize(KVX_ReadLog(1, log.data(), static_cast<std::uint32_t>(log.size())));
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].op, KVX_OP_OUT32);
    EXPECT_EQ(log[0].offset, dac::RegRateDivisor);
    EXPECT_EQ(log[0].value, GetParam().divisor);
    EXPECT_EQ(KVX_ReadLog(0, nullptr, 0), 0u) << "board 0 was not addressed";
    // Put back to 0 so later tests in the process start from board 0.
    StreamState.BoardIndex = 0;
}

INSTANTIATE_TEST_SUITE_P(
    Quotients, SetRateTest,
    ::testing::Values(RateCase{25, 10, 2},  // 2.5 goes to the even neighbour
                      RateCase{35, 10, 4},  // 3.5 too
                      RateCase{24, 10, 2}, RateCase{26, 10, 3}, RateCase{40000000, 10000, 4000},
                      RateCase{40000000, 125000, 320}, RateCase{40000000, 3, 13333333},
                      RateCase{4294967295u, 1, 4294967295u},  // the largest quotient keeps all 32 bits
                      RateCase{0, 10000, 0},                  // no base clock read yet
                      RateCase{10, 20, 0},                    // a rate of twice the clock: 0.5 rounds to 0
                      RateCase{10, 21, 0}, RateCase{10, 15, 1},
                      RateCase{40000000, 0, 0}),  // no rate: no division by zero
    [](const ::testing::TestParamInfo<RateCase>& info) {
        // Names such as 25_by_10 must be unique, so no two cases may share clock and rate.
        return std::to_string(info.param.baseClock) + "_by_" + std::to_string(info.param.sampleRate);
    });

}  // namespace
