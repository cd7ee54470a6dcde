// A stream in real time while one thread moves every setting as fast as it can and another runs
// "Write ×"-sized refills, for ThreadSanitizer. Every refill is recorded on its way to the board: the codes
// stay within the largest amplitude set, the channels rotate, and a refill during which no setting moved
// is bit for bit the plain formula, continuing from the phases the refill before it left.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "board/dac_registers.h"
#include "stream/fifo_refill.h"
#include "stream/notifications.h"
#include "stream/stream_control.h"
#include "stream/stream_state.h"
#include "tests/support/recording_window.h"
#include "tests/support/reference_synthesis.h"
#include "tests/support/virtual_boards.h"
#include "virtual_board/korvex_virtual.h"

namespace {

// Odd while the mover is changing a setting; each change adds 2.
std::atomic<std::uint64_t> settingsGeneration{0};

struct Refill {
    std::vector<std::uint32_t> words;
    std::array<double, 4> phasesAfter;
    bool settingsStill;  // no setting moved from the refill before this one to this one's write
    std::uint32_t amplitude;
    std::uint32_t waveSamples;
};

std::mutex recordMutex;
std::vector<Refill> refills;
std::uint64_t generationAfterLast = 0;
// The stream start's capacity probe writes from this thread; the refills come from the others.
const std::thread::id probingThread = std::this_thread::get_id();

using Outs32 = int32_t (*)(int64_t, uint32_t, uint32_t, const uint32_t*);

}  // namespace

// Stands in front of the board's PIO_OUTS32 for this executable. RefillFIFO calls it holding RefillLock,
// so the phases it reads are the ones this refill left.
extern "C" int32_t PIO_OUTS32(int64_t board, uint32_t offset, uint32_t count, const uint32_t* words) {
    static const auto board_outs32 = reinterpret_cast<Outs32>(dlsym(RTLD_NEXT, "PIO_OUTS32"));
    if (offset == dac::RegFifo && count > 0 && std::this_thread::get_id() != probingThread) {
        const std::uint64_t before = settingsGeneration.load();
        const std::uint32_t amplitude = StreamState.Amplitude.load();
        const std::uint32_t waveSamples = StreamState.WaveSamples.load();
        const std::uint64_t after = settingsGeneration.load();
        std::lock_guard lock(recordMutex);
        const bool still = before == after && before % 2 == 0 && before == generationAfterLast;
        refills.push_back({std::vector<std::uint32_t>(words, words + count), StreamState.Phases, still,
                           amplitude, waveSamples});
        generationAfterLast = settingsGeneration.load();
    }
    return board_outs32(board, offset, count, words);
}

namespace {

// Below the slider's 32767, so that a code from a torn or stale amplitude would show.
constexpr std::uint32_t kLargestAmplitude = 20000;

TEST(ConcurrentSettingsTest, RefillsStayWholeWhileEverySettingMoves) {
    ASSERT_NE(dlsym(RTLD_NEXT, "PIO_OUTS32"), nullptr);
    ASSERT_EQ(virtual_boards::Configure({.manualTime = false}), 0);
    recording_window::Clear();
    StreamState.BoardIndex = 0;
    StreamState.Amplitude = 16384;
    StreamState.SampleRate = 100000;
    StreamState.WaveSamples = 256;
    StartStream(0);
    ASSERT_GT(KVX_AwaitWaiter(0, 20000), 0);

    std::atomic<bool> done{false};
    std::thread mover([&] {
        // Flat out in bursts, with pauses so that some refills see still settings.
        for (std::uint32_t step = 0; !done; ++step) {
            settingsGeneration.fetch_add(1);
            StreamState.Amplitude = 1 + step * 7919 % kLargestAmplitude;
            StreamState.WaveSamples = 2 + step * 31 % 257;
            StreamState.SampleRate = 1000 * (1 + step % 500);
            StreamState.SetRate();
            settingsGeneration.fetch_add(1);
            if (step % 500 == 499) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    std::thread writeN([] {
        constexpr std::int32_t kSizes[] = {1, 3, 252, 1000, 4097};
        for (int i = 0; i < 1500; ++i) RefillFIFO(kSizes[i % 5]);
    });
    writeN.join();
    done = true;
    mover.join();
    StopStream();
    for (const auto& message : recording_window::Posted()) EXPECT_NE(message.Msg, WM_DACWRITEERROR);

    std::lock_guard lock(recordMutex);
    std::size_t compared = 0;
    std::array<double, 4> phases{};  // the stream starts every channel from 0
    for (std::size_t r = 0; r < refills.size(); ++r) {
        const Refill& refill = refills[r];
        for (std::size_t j = 0; j < refill.words.size(); ++j) {
            const std::uint32_t word = refill.words[j];
            ASSERT_EQ(word >> 16, j % 4) << "refill " << r << " word " << j;
            const auto code = static_cast<std::int32_t>(word & 0xFFFF);
            ASSERT_LE(std::abs(code - 32768), static_cast<std::int32_t>(kLargestAmplitude))
                << "refill " << r << " word " << j;
        }
        if (refill.settingsStill) {
            ReferenceSynthesis reference;
            std::copy(phases.begin(), phases.end(), reference.phase);
            ASSERT_EQ(
                reference.Words(static_cast<int>(refill.words.size()), refill.waveSamples, refill.amplitude),
                refill.words)
                << "refill " << r;
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(reference.phase[c], refill.phasesAfter[c]) << "refill " << r;
            ++compared;
        }
        phases = refill.phasesAfter;
    }
    EXPECT_GT(compared, 10u) << "of " << refills.size() << " refills";
    std::printf("%zu refills, %zu with still settings compared bit for bit\n", refills.size(), compared);
}

}  // namespace
