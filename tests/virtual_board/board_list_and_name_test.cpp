// The list of boards: which indexes are valid, what an invalid one gives, and each board's name with the
// seams that change how BRD_GetNameA answers.
#include <array>
#include <cstring>
#include <limits>
#include <string>

#include "tests/virtual_board/board_fixture.h"

namespace vbtest {
namespace {

// Runs the same checks for each out-of-range board index.
class InvalidBoardTest : public VirtualBoardTest, public ::testing::WithParamInterface<std::int64_t> {};

// With two boards configured, every call on an invalid index reports INVALID_BOARD where it
// returns a result and leaves out-parameters such as length untouched. Reads give 0, and neither
// valid board counts a word or logs an entry.
TEST_P(InvalidBoardTest, ReadsZeroIgnoresWritesAndFailsTheCallsWithAResult) {
    const std::int64_t board = GetParam();
    EXPECT_EQ(BRD_GetHighestBoardIndex(), 1);
    EXPECT_EQ(PIO_In32(board, dac::RegBaseClock), 0u);
    PIO_Out32(board, dac::RegFifo, 1);
    const std::uint32_t words[1] = {1};
    EXPECT_EQ(PIO_OUTS32(board, dac::RegFifo, 1, words), KVX_ERROR_INVALID_BOARD);
    char name[32];
    std::uint32_t length = 99;
    EXPECT_EQ(BRD_GetNameA(board, sizeof name, name, &length),
              static_cast<std::uint32_t>(KVX_ERROR_INVALID_BOARD));
    EXPECT_EQ(length, 99u);
    WaitingThread wait(board);
    EXPECT_EQ(wait.result(), KVX_ERROR_INVALID_BOARD);
    EXPECT_EQ(PIO_PollForIRQ(board, 0), KVX_ERROR_INVALID_BOARD);
    EXPECT_EQ(PIO_AbortIRQWait(board, 0), KVX_ERROR_INVALID_BOARD);
    KVX_Counters c{};
    EXPECT_EQ(KVX_GetCounters(board, &c), KVX_ERROR_INVALID_BOARD);

    for (const std::int64_t valid : {0, 1}) {
        EXPECT_EQ(counters(valid).words_accepted, 0u);
        EXPECT_TRUE(log(valid).empty()) << "board " << valid;
    }
}

// The values are an index just below and one just above the two boards, the board limit itself,
// and both int64 extremes, which also do not fit in 32 bits.
INSTANTIATE_TEST_SUITE_P(Indexes, InvalidBoardTest,
                         ::testing::Values(-1, 2, KVX_MAX_BOARDS, std::numeric_limits<std::int64_t>::min(),
                                           std::numeric_limits<std::int64_t>::max()));

using BoardListTest = VirtualBoardTest;

// Each pass reconfigures from scratch. With 0 boards the highest index is -1 and that index reads
// 0. Otherwise the last board reads its base clock of 1000, and the index after it reads 0.
TEST_F(BoardListTest, HighestIndexFollowsTheConfiguredCount) {
    for (const std::int32_t boards : {0, 1, static_cast<int>(KVX_MAX_BOARDS)}) {
        ASSERT_EQ(virtual_boards::Configure(
                      {.boards = boards, .fifoWords = 1024, .baseClock = 1000, .manualTime = false}),
                  0);
        EXPECT_EQ(BRD_GetHighestBoardIndex(), boards - 1);
        EXPECT_EQ(PIO_In32(boards - 1, dac::RegBaseClock), boards > 0 ? 1000u : 0u);
        EXPECT_EQ(PIO_In32(boards, dac::RegBaseClock), 0u);
    }
}

// A FIFO word and a divisor written to board 1 show only there: board 0's fill stays 0 and its
// divisor reads 0.
TEST_F(BoardListTest, BoardsAreIndependent) {
    PIO_Out32(1, dac::RegFifo, 5);
    PIO_Out32(1, dac::RegRateDivisor, 10);
    EXPECT_EQ(counters(1).fill, 1u);
    EXPECT_EQ(counters().fill, 0u);
    EXPECT_EQ(read(dac::RegRateDivisor), 0u);
}

// One buffer case: the capacity passed, whether a buffer is passed at all, the result expected,
// and how many leading name characters must end up in the buffer.
struct NameCase {
    const char* label;
    std::uint32_t capacity;
    bool pass_buffer;
    std::uint32_t expected_result;
    std::uint32_t copied;  // leading characters of the name written into the buffer
};

constexpr char kName[] = "Virtual DAC 0";
// 13, the name without its terminating zero.
constexpr std::uint32_t kNameLength = sizeof kName - 1;

// A capacity equal to the name length is enough. One less fails with MORE_DATA and copies nothing.
// A null buffer with capacity 0 asks for the length alone.
const NameCase kNameCases[] = {
    {"ExactFit", kNameLength, true, 0, kNameLength},
    {"RoomToSpare", 64, true, 0, kNameLength},
    {"OneShort", kNameLength - 1, true, KVX_ERROR_MORE_DATA, 0},
    {"LengthQuery", 0, false, KVX_ERROR_MORE_DATA, 0},
};

class NameBufferTest : public VirtualBoardTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NameBufferTest, CopiesTheNameOnlyWhenItFitsAndAlwaysGivesItsLength) {
    const NameCase& c = GetParam();
    std::array<char, 80> buffer;
    // The '#' fill shows every byte the call writes. The check after the name proves no terminator
    // is added, even with 64 bytes of room.
    buffer.fill('#');
    std::uint32_t length = 0;
    EXPECT_EQ(BRD_GetNameA(kBoard, c.capacity, c.pass_buffer ? buffer.data() : nullptr, &length),
              c.expected_result);
    // The length is 13 in every case, whether or not the name was copied.
    EXPECT_EQ(length, kNameLength);
    EXPECT_EQ(std::string(buffer.data(), c.copied), std::string(kName, c.copied));
    EXPECT_EQ(buffer[c.copied], '#') << "nothing written past the name";
}

// Each case's label becomes its test name.
INSTANTIATE_TEST_SUITE_P(Buffers, NameBufferTest, ::testing::ValuesIn(kNameCases),
                         [](const auto& info) { return info.param.label; });

using NameTest = VirtualBoardTest;

TEST_F(NameTest, EachBoardHasItsOwnName) {
    char name[32];
    std::uint32_t length = 0;
    ASSERT_EQ(BRD_GetNameA(1, sizeof name, name, &length), 0u);
    // The string is built from length, since the buffer holds no terminator.
    EXPECT_EQ(std::string(name, length), "Virtual DAC 1");
}

// A null length pointer, or a null buffer with a nonzero capacity, is refused with
// INVALID_PARAMETER.
TEST_F(NameTest, NullPointersAreRejected) {
    char name[32];
    std::uint32_t length = 0;
    EXPECT_EQ(BRD_GetNameA(kBoard, sizeof name, name, nullptr),
              static_cast<std::uint32_t>(KVX_ERROR_INVALID_PARAMETER));
    EXPECT_EQ(BRD_GetNameA(kBoard, sizeof name, nullptr, &length),
              static_cast<std::uint32_t>(KVX_ERROR_INVALID_PARAMETER));
}

TEST_F(NameTest, NameErrorSeamFailsWithItsCodeAndWritesNothing) {
    // The seam's code, 31, comes back as the result, and the buffer and the length keep their
    // earlier values.
    KVX_SetNameError(kBoard, 31);
    char name[32] = "untouched";
    std::uint32_t length = 7;
    EXPECT_EQ(BRD_GetNameA(kBoard, sizeof name, name, &length), 31u);
    EXPECT_STREQ(name, "untouched");
    EXPECT_EQ(length, 7u);
    // Setting the code to 0 turns the seam off, and the next call succeeds.
    KVX_SetNameError(kBoard, 0);
    EXPECT_EQ(BRD_GetNameA(kBoard, sizeof name, name, &length), 0u);
}

TEST_F(NameTest, NameLengthSeamReportsItsLengthButNeverWritesPastTheBuffer) {
    // A length of 300 with an 8-byte buffer still returns 0. Only 8 characters, "Virtual ", are
    // copied, and the ninth byte stays '#'.
    KVX_SetNameLength(kBoard, 300);
    std::array<char, 16> buffer;
    buffer.fill('#');
    std::uint32_t length = 0;
    EXPECT_EQ(BRD_GetNameA(kBoard, 8, buffer.data(), &length), 0u);
    EXPECT_EQ(length, 300u);
    EXPECT_EQ(std::string(buffer.data(), 9), "Virtual #");

    // 1 << 40 does not fit the 32-bit length, so it is reported as the largest uint32 value.
    KVX_SetNameLength(kBoard, std::int64_t{1} << 40);
    BRD_GetNameA(kBoard, 8, buffer.data(), &length);
    EXPECT_EQ(length, std::numeric_limits<std::uint32_t>::max());

    // -1 turns the seam off, so the real length, 13, comes back.
    KVX_SetNameLength(kBoard, -1);
    BRD_GetNameA(kBoard, buffer.size(), buffer.data(), &length);
    EXPECT_EQ(length, kNameLength);
}

}  // namespace
}  // namespace vbtest
