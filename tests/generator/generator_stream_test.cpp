// The generator through the engine's streaming thread on the virtual board in manual time: the words the
// board clocks out are the definition's across refills, changes land where they should, a capture file of a
// two-channel stream holds the definition's frames, and giving many changes while streaming costs the
// streaming thread no allocation.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <thread>

#include "board/korvex.h"
#include "stream/generator/wave_generator.h"
#include "stream/stream.h"
#include "tests/engine/stream_fixture.h"
#include "tests/support/board_log.h"
#include "tests/support/reference_generator.h"
#if defined(DACSTREAM_TEST_CAPTURE)
#include "tests/support/wav_reading.h"
#include "tests/support/wave_of.h"
#endif

// Allocations on threads other than this test's own, outside the board's driver calls (the virtual board
// keeps its access log in memory it grows), while counting is on.
namespace {

const std::thread::id testThread = std::this_thread::get_id();
std::atomic<bool> counting{false};
std::atomic<std::uint64_t> streamingAllocations{0};
thread_local int inBoard = 0;

void* Allocate(std::size_t size) {
    if (counting.load(std::memory_order_relaxed) && inBoard == 0 && std::this_thread::get_id() != testThread)
        streamingAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

// Calls the board's own function with the allocations inside it left uncounted.
template <class Function, class... Args>
auto InBoard(Function board, Args... args) {
    ++inBoard;
    const auto result = board(args...);
    --inBoard;
    return result;
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

// Each wrapper finds the board's function once (a static's initialisation is thread-safe).
extern "C" {
uint32_t PIO_In32(int64_t board, uint32_t offset) {
    static const auto function =
        reinterpret_cast<uint32_t (*)(int64_t, uint32_t)>(dlsym(RTLD_NEXT, "PIO_In32"));
    return InBoard(function, board, offset);
}
uint32_t PIO_Out32(int64_t board, uint32_t offset, uint32_t value) {
    static const auto function =
        reinterpret_cast<uint32_t (*)(int64_t, uint32_t, uint32_t)>(dlsym(RTLD_NEXT, "PIO_Out32"));
    return InBoard(function, board, offset, value);
}
int32_t PIO_OUTS32(int64_t board, uint32_t offset, uint32_t count, const uint32_t* words) {
    static const auto function = reinterpret_cast<int32_t (*)(int64_t, uint32_t, uint32_t, const uint32_t*)>(
        dlsym(RTLD_NEXT, "PIO_OUTS32"));
    return InBoard(function, board, offset, count, words);
}
int32_t PIO_PollForIRQ(int64_t board, uint32_t flags) {
    static const auto function =
        reinterpret_cast<int32_t (*)(int64_t, uint32_t)>(dlsym(RTLD_NEXT, "PIO_PollForIRQ"));
    return InBoard(function, board, flags);
}
int32_t PIO_WaitForIRQ(int64_t board, uint32_t flags) {
    static const auto function =
        reinterpret_cast<int32_t (*)(int64_t, uint32_t)>(dlsym(RTLD_NEXT, "PIO_WaitForIRQ"));
    return InBoard(function, board, flags);
}
}

namespace {

using generator::TFunction;
using generator::TWave;
using generator::TWaveChange;
using generator::TWhen;

using test_waves::Wave;

class GeneratorStreamTest : public StreamFixture {
  protected:
    // Lets the board play until the next refill has been written and the thread waits again.
    void NextRefill() {
        const std::int64_t before = StreamState.OutCount;
        KVX_AdvanceTime(0, virtual_boards::kCountsToFirstIrq);
        ASSERT_TRUE(Eventually([&] { return StreamState.OutCount > before; }));
        ASSERT_GT(KVX_AwaitWaiter(0, 20000), 0);
    }

    // Ends the stream and plays out what the FIFO holds.
    void PlayOut() {
        EndStreamThread();
        KVX_AdvanceTime(0, std::uint64_t{virtual_boards::kFifoWords} * virtual_boards::kDivisor);
        StopStream();
    }

    static std::vector<std::uint32_t> Clocked() {
        std::vector<std::uint32_t> words(1 << 20);
        words.resize(KVX_ReadCapture(0, words.data(), static_cast<std::uint32_t>(words.size())));
        return words;
    }
};

TEST_F(GeneratorStreamTest, ClockedWordsAreTheDefinitionsAndChangesLandWhereTheyShould) {
    // Three channels at 10,000 words a second: F = 3,333.3 frames a second.
    const std::vector<TWave> set = {Wave(0, TFunction::Sine, 100), Wave(1, TFunction::Square, 37, 32768),
                                    Wave(3, TFunction::Noise, 0, 20000)};
    generator::TWaveGenerator waves(set);
    KVX_SetCapture(0, 1 << 20);
    const TWaveChange scheduled{.frequency = 250, .amplitude = 30000};
    waves.Change(0, scheduled, TWhen::AtFrame(4000));  // in the second refill
    StartStream(TStream::Window(), 0, nullptr, nullptr, 0, &waves);
    ASSERT_GT(KVX_AwaitWaiter(0, 20000), 0);
    const std::uint64_t primed = waves.FramesWritten();
    EXPECT_EQ(primed, virtual_boards::kFifoWords / 3) << "whole frames only";
    // A live change, and one for a frame already written.
    const TWaveChange live{.function = TFunction::Triangle, .symmetry = 0.25};
    const TWaveChange late{.duty = 0.1};
    waves.Change(1, live);
    waves.Change(1, late, TWhen::AtFrame(100));
    NextRefill();
    NextRefill();
    NextRefill();
    PlayOut();

    const auto reports = waves.TakeReports();
    ASSERT_EQ(reports.size(), 3u);
    ReferenceGenerator reference(set, KVX_DEFAULT_BASE_CLOCK, virtual_boards::kDivisor);
    for (const auto& report : reports) {
        if (report.id == 1) {
            EXPECT_EQ(report.appliedFrame, 4000u);
            EXPECT_EQ(report.lateFrames, 0u);
            reference.ChangeAt(4000, 0, scheduled);
        } else {
            EXPECT_EQ(report.appliedFrame, primed) << "the first frame not yet written";
            EXPECT_EQ(report.lateFrames, report.id == 3 ? primed - 100 : 0u);
            reference.ChangeAt(primed, 1, report.id == 2 ? live : late);
        }
    }
    const std::vector<std::uint32_t> clocked = Clocked();
    ASSERT_EQ(clocked.size(), waves.FramesWritten() * 3) << "every word written was clocked out";
    const std::vector<std::uint32_t> expected = reference.Words(waves.FramesWritten());
    for (std::size_t i = 0; i < clocked.size(); ++i) ASSERT_EQ(clocked[i], expected[i]) << "word " << i;
    EXPECT_EQ(StreamState.OutCount, static_cast<std::int64_t>(clocked.size()));
}

// From its second wait on, the thread renders the next refill's frames ahead while it waits; changes given
// during such a wait still land on the frames they name, or on the first frame not yet written.
TEST_F(GeneratorStreamTest, ChangesGivenWhileFramesWereRenderedAheadLandAsWithoutThem) {
    const std::vector<TWave> set = {Wave(0, TFunction::Sine, 100), Wave(1, TFunction::Square, 37, 32768)};
    generator::TWaveGenerator waves(set);
    KVX_SetCapture(0, 1 << 20);
    StartStream(TStream::Window(), 0, nullptr, nullptr, 0, &waves);
    ASSERT_GT(KVX_AwaitWaiter(0, 20000), 0);
    NextRefill();
    NextRefill();
    const std::uint64_t written = waves.FramesWritten();
    const TWaveChange next{.frequency = 300}, soon{.duty = 0.2}, later{.amplitude = 5000};
    waves.Change(0, next);
    waves.Change(1, soon, TWhen::AtFrame(written + 10));
    NextRefill();
    NextRefill();  // nothing given: the frames ahead are taken
    const std::uint64_t writtenLater = waves.FramesWritten();
    waves.Change(0, later, TWhen::AtFrame(writtenLater + 2));
    NextRefill();
    NextRefill();
    PlayOut();

    const auto reports = waves.TakeReports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].appliedFrame, written) << "the first frame not yet written";
    EXPECT_EQ(reports[1].appliedFrame, written + 10);
    EXPECT_EQ(reports[2].appliedFrame, writtenLater + 2);
    for (const auto& report : reports) EXPECT_EQ(report.lateFrames, 0u);
    ReferenceGenerator reference(set, KVX_DEFAULT_BASE_CLOCK, virtual_boards::kDivisor);
    reference.ChangeAt(written, 0, next);
    reference.ChangeAt(written + 10, 1, soon);
    reference.ChangeAt(writtenLater + 2, 0, later);
    const std::vector<std::uint32_t> clocked = Clocked();
    ASSERT_EQ(clocked.size(), waves.FramesWritten() * 2);
    const std::vector<std::uint32_t> expected = reference.Words(waves.FramesWritten());
    for (std::size_t i = 0; i < clocked.size(); ++i) ASSERT_EQ(clocked[i], expected[i]) << "word " << i;
}

TEST_F(GeneratorStreamTest, ManyChangesWhileStreamingAllocateNothingOnTheStreamingThread) {
    generator::TWaveGenerator waves({Wave(0, TFunction::Sine, 1000), Wave(2, TFunction::Pulse, 100)});
    StartStream(TStream::Window(), 0, nullptr, nullptr, 0, &waves);
    ASSERT_GT(KVX_AwaitWaiter(0, 20000), 0);
    streamingAllocations = 0;
    counting = true;
    // 1,024 changes a refill, for frames ahead and behind, over four refills.
    std::uint64_t given = 0;
    for (int refill = 0; refill < 4; ++refill) {
        for (int i = 0; i < 1024; ++i, ++given) {
            const std::uint64_t frame =
                waves.FramesWritten() + static_cast<std::uint64_t>((i * 7919) % 6000) - 500;
            waves.Change(i % 2 == 0 ? 0 : 2, {.amplitude = static_cast<double>(i * 31 % 32768)},
                         TWhen::AtFrame(frame));
        }
        NextRefill();
        NextRefill();
        NextRefill();
    }
    counting = false;
    PlayOut();
    EXPECT_EQ(streamingAllocations, 0u);
    std::size_t reported = waves.TakeReports().size();
    EXPECT_GT(reported, 2048u) << "most changes applied while counting";
    EXPECT_LE(reported, given);
}

#if defined(DACSTREAM_TEST_CAPTURE)
TEST_F(GeneratorStreamTest, CaptureOfTwoChannelsHoldsTheDefinitionsFrames) {
    namespace fs = std::filesystem;
    const std::string path =
        (fs::temp_directory_path() / ("dacstream-generator-" + std::to_string(getpid()) + ".wav")).string();
    fs::remove(path);
    ASSERT_EQ(KVX_SetCaptureFile(0, path.c_str()), 0);
    KVX_SetCapture(0, 1 << 20);
    const std::vector<TWave> set = {Wave(0, TFunction::Sine, 440, 32768), Wave(1, TFunction::Triangle, 75)};
    generator::TWaveGenerator waves(set);
    const TWaveChange step{.frequency = 1000, .offset = -8000};
    waves.Change(1, step, TWhen::AtSeconds(0.7));  // frame 3,500 at 5,000 frames a second
    StartStream(TStream::Window(), 0, nullptr, nullptr, 0, &waves);
    ASSERT_GT(KVX_AwaitWaiter(0, 20000), 0);
    NextRefill();
    NextRefill();
    PlayOut();
    KVX_SetCaptureFile(0, nullptr);

    ReferenceGenerator reference(set, KVX_DEFAULT_BASE_CLOCK, virtual_boards::kDivisor);
    reference.ChangeAt(3500, 1, step);
    const std::vector<std::uint32_t> expected = reference.Words(waves.FramesWritten());
    KVX_Counters counters{};
    ASSERT_EQ(KVX_GetCounters(0, &counters), 0);
    const WavContents capture = ReadWav(path);
    fs::remove(path);
    ASSERT_TRUE(capture.opened) << path;
    EXPECT_EQ(capture.rate, 10000);
    EXPECT_TRUE(capture.samples == ExpectedFrames(expected, counters.underruns))
        << "the frames differ from the definition";
    const auto reports = waves.TakeReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].appliedFrame, 3500u);
}
#endif

}  // namespace
