// A stream at the top rate in real time on the virtual board: no underrun, every word written is clocked
// out, and the outputs carry exactly the synthesized codes. Margins are wide; the test is labelled
// realtime.
#include <gtest/gtest.h>
#include <time.h>

#include <thread>

#include "board/dac_registers.h"
#include "stream/dac_thread.h"
#include "stream/stream_control.h"
#include "stream/stream_state.h"
#include "tests/support/board_log.h"
#include "tests/support/recording_window.h"
#include "tests/support/reference_synthesis.h"
#include "tests/support/virtual_boards.h"
#include "virtual_board/korvex_virtual.h"

namespace {

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

TEST(StreamRealtimeTest, PlaysAtTheTopRateWithoutUnderrun) {
#if defined(_WIN32)
    GTEST_SKIP() << "real time on Windows: the time-critical priority is granted, but what it does to the "
                    "scheduling (under wine: nothing to rely on) is not this program's to promise";
#endif
    ASSERT_EQ(virtual_boards::Configure({.manualTime = false}), 0);
    constexpr std::uint32_t kCaptureLimit = 1 << 21;
    KVX_SetCapture(0, kCaptureLimit);
    StreamState.BoardIndex = 0;
    StreamState.Amplitude = 16384;
    StreamState.WaveSamples = 256;
    StreamState.SampleRate = 125000;

    StartStream(0);
    const double cpuBefore = CpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    KVX_Counters streaming{};
    KVX_GetCounters(0, &streaming);
    const double cpu = CpuSeconds() - cpuBefore;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    const auto priority = StreamState.DACThread->GrantedPriority();
    StopStream();

    KVX_Counters stopped{};
    KVX_GetCounters(0, &stopped);
    std::printf("clocked out %llu words in %.2f s, underruns %llu, CPU %.2f%% of one core, priority %d/%d\n",
                static_cast<unsigned long long>(streaming.words_clocked_out), wall,
                static_cast<unsigned long long>(streaming.underruns), 100 * cpu / wall, priority.kind,
                priority.level);
    EXPECT_EQ(streaming.underruns, 0u);
    EXPECT_GT(streaming.words_clocked_out, 125000u * 2);
    EXPECT_LT(cpu / wall, 0.5) << "the stream sleeps between refills";
    // After the drain every word the stream wrote has been clocked out.
    EXPECT_EQ(stopped.fill, 0u);
    EXPECT_EQ(stopped.words_clocked_out, static_cast<std::uint64_t>(StreamState.OutCount.load()));

    // Replay the stream's refills (the writes after the second FIFO clear) through the plain formula.
    std::vector<std::uint32_t> expected;
    ReferenceSynthesis reference;
    int clears = 0;
    for (const auto& entry : BoardLog(0)) {
        if (entry.op == KVX_OP_OUT32 && entry.offset == dac::RegControl) ++clears;
        if (clears == 2 && entry.op == KVX_OP_OUTS32) {
            const auto words = reference.Words(static_cast<int>(entry.value), 256, 16384);
            expected.insert(expected.end(), words.begin(), words.end());
        }
    }
    std::vector<std::uint32_t> captured(kCaptureLimit);
    captured.resize(KVX_ReadCapture(0, captured.data(), kCaptureLimit));
    ASSERT_EQ(captured.size(), expected.size());
    EXPECT_TRUE(captured == expected) << "the outputs differ from the synthesized codes";
}

}  // namespace
