// Register reads and writes other than the FIFO: the status bits in each state, read-back, read-only and
// unknown registers, and PIO_OUTS32 on a register.
#include <array>

#include "tests/virtual_board/board_fixture.h"

namespace vbtest {
namespace {

// One row: the fill and divisor to set up, and the status word they must read as.
struct StatusCase {
    const char* state;
    std::uint32_t fill;
    std::uint32_t divisor;
    std::uint32_t expected;
};

constexpr std::uint32_t kBusy = dac::StatusDacBusy;
constexpr std::uint32_t kLdac = dac::StatusLdac;
constexpr std::uint32_t kEmpty = dac::StatusFifoEmpty;
constexpr std::uint32_t kLow = dac::StatusFifoAlmostEmpty;

// Empty comes at fill 0, AlmostEmpty below the level, Busy with a non-zero divisor, and Ldac only
// when the clock runs with at least one word.
const StatusCase kStatusCases[] = {
    {"EmptyStopped", 0, 0, kEmpty | kLow},
    {"BelowLevelStopped", kLevel - 1, 0, kLow},
    {"AtLevelStopped", kLevel, 0, 0},
    {"EmptyRunning", 0, kDivisor, kBusy | kEmpty | kLow},
    {"OneWordRunning", 1, kDivisor, kBusy | kLdac | kLow},
    {"AtLevelRunning", kLevel, kDivisor, kBusy | kLdac},
    {"FullRunning", kFifoWords, kDivisor, kBusy | kLdac},
};

class StatusTest : public VirtualBoardTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusTest, BitsDescribeTheState) {
    fill(GetParam().fill);
    startClock(GetParam().divisor);
    EXPECT_EQ(read(dac::RegStatus), GetParam().expected);
    write(dac::RegStatus, 0xffffffff);
    EXPECT_EQ(read(dac::RegStatus), GetParam().expected) << "status is read only";
}

// Each instance is named after its row's state.
INSTANTIATE_TEST_SUITE_P(States, StatusTest, ::testing::ValuesIn(kStatusCases),
                         [](const auto& info) { return info.param.state; });

using RegisterTest = VirtualBoardTest;

// The divisor reads back what was written; the base clock ignores writes and reads the default.
TEST_F(RegisterTest, ReadBackAndReadOnlyRegisters) {
    write(dac::RegRateDivisor, 12345);
    EXPECT_EQ(read(dac::RegRateDivisor), 12345u);
    write(dac::RegIrqControl, 0xa5a5a5a5);
    EXPECT_EQ(read(dac::RegIrqControl), 0xa5a5a5a5u) << "every bit is kept";
    write(dac::RegBaseClock, 7);
    EXPECT_EQ(read(dac::RegBaseClock), static_cast<std::uint32_t>(KVX_DEFAULT_BASE_CLOCK));
}

TEST_F(RegisterTest, UnknownOffsetsReadZeroAndIgnoreWrites) {
    // An unaligned offset and the highest aligned one are among these; writing all ones to them
    // must change no fill, divisor or IRQ enable.
    for (const std::uint32_t offset : {0x01u, 0x10u, 0x3cu, 0x44u, 0x4cu, 0x54u, 0xfffffffcu}) {
        write(offset, 0xffffffff);
        EXPECT_EQ(read(offset), 0u) << "offset " << offset;
    }
    const KVX_Counters c = counters();
    EXPECT_EQ(c.fill, 0u);
    EXPECT_EQ(read(dac::RegRateDivisor), 0u);
    EXPECT_EQ(read(dac::RegIrqControl), 0u);
    EXPECT_EQ(c.irqs_raised, 0u);
}

TEST_F(RegisterTest, BlockWriteToARegisterWritesEachWordInOrder) {
    // Each word is written in turn as a single write, so the last one, 300, is what reads back.
    const std::array<std::uint32_t, 3> divisors{100, 0, 300};
    EXPECT_EQ(PIO_OUTS32(kBoard, dac::RegRateDivisor, divisors.size(), divisors.data()), 0);
    EXPECT_EQ(read(dac::RegRateDivisor), 300u);

    fill(10);
    const std::uint32_t clear = dac::ControlClearFifo;
    // A one-word block write of the clear value to control clears the 10 words just as a single
    // write does.
    EXPECT_EQ(PIO_OUTS32(kBoard, dac::RegControl, 1, &clear), 0);
    EXPECT_EQ(counters().fill, 0u);
}

TEST_F(RegisterTest, BlockWriteOfNoWordsMayPassNoBufferButSomeWordsMust) {
    // A null buffer is allowed only with a count of 0; with 5 words the call is rejected and
    // accepts nothing.
    EXPECT_EQ(PIO_OUTS32(kBoard, dac::RegFifo, 0, nullptr), 0);
    EXPECT_EQ(PIO_OUTS32(kBoard, dac::RegFifo, 5, nullptr), KVX_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(counters().words_accepted, 0u);
}

}  // namespace
}  // namespace vbtest
