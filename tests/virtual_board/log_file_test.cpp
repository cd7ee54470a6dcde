// KORVEX_VIRTUAL_LOG: the access log of every board as lines of text, readable while the process runs.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "board/dac_registers.h"
#include "virtual_board/korvex_virtual.h"

namespace {

// Reopens the file named by KORVEX_VIRTUAL_LOG on each call and reads every line, so each check
// sees what has been written so far.
std::vector<std::string> LogFileLines() {
    std::ifstream file(std::getenv("KORVEX_VIRTUAL_LOG"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

std::string At(std::uint64_t time) { return "board=0 time=" + std::to_string(time) + " "; }

TEST(LogFileTest, HoldsEveryDriverCallOfEveryBoardAsItHappens) {
    ASSERT_NE(std::getenv("KORVEX_VIRTUAL_LOG"), nullptr) << "the test runs with the variable set";
    // Manual time on both boards fixes the times the lines carry; these control calls write no
    // line.
    KVX_SetManualTime(0, 1);
    KVX_SetManualTime(1, 1);
    const std::uint64_t t = KVX_Now(0);
    const std::uint64_t t1 = KVX_Now(1);
    EXPECT_TRUE(LogFileLines().empty()) << "the controls are not driver calls";

    PIO_Out32(0, dac::RegRateDivisor, 4000);
    // Written through at once: readable before the next call.
    ASSERT_EQ(LogFileLines().size(), 1u);
    KVX_AdvanceTime(0, 4000);
    const std::array<std::uint32_t, 3> words{0x30007, 8, 9};
    // A block write logs its word count as value and its first word as first, so 0x30007 appears
    // as 196615.
    PIO_OUTS32(0, dac::RegFifo, words.size(), words.data());
    // Board 1's lines fall between board 0's in call order, all in the one file.
    PIO_In32(1, dac::RegFifo);
    // With a wait error of 5, the wait returns 5 at once instead of blocking this thread.
    KVX_SetWaitError(0, 5);
    PIO_WaitForIRQ(0, 0);
    PIO_PollForIRQ(0, 0);
    PIO_AbortIRQWait(0, 0);
    char name[64];
    std::uint32_t length = 0;
    BRD_GetNameA(1, sizeof name, name, &length);
    PIO_In32(7, dac::RegFifo);  // no such board: not logged
    KVX_ClearLog(0);            // the file keeps what it has
    PIO_In32(0, dac::RegStatus);

    const std::string b1 = "board=1 time=" + std::to_string(t1) + " ";
    const std::vector<std::string> expected{
        At(t) + "op=PIO_Out32 offset=0x08 value=4000 result=0 first=0",
        At(t + 4000) + "op=PIO_OUTS32 offset=0x50 value=3 result=0 first=196615",
        b1 + "op=PIO_In32 offset=0x50 value=0 result=0 first=0",
        At(t + 4000) + "op=PIO_WaitForIRQ offset=0x00 value=0 result=5 first=0",
        At(t + 4000) + "op=PIO_PollForIRQ offset=0x00 value=0 result=0 first=0",
        At(t + 4000) + "op=PIO_AbortIRQWait offset=0x00 value=0 result=0 first=0",
        b1 + "op=BRD_GetNameA offset=0x00 value=64 result=0 first=0",
        At(t + 4000) + "op=PIO_In32 offset=0x04 value=3489660928 result=0 first=0",
    };
    // The call on board 7 adds no line, and clearing the log removes none already in the file.
    EXPECT_EQ(LogFileLines(), expected);
}

}  // namespace
