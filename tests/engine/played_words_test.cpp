// Every refill of a played table, recorded on its way to the board: the words are the table's samples
// mapped to codes, file channel k on board channel k, across refill boundaries and a loop's wrap, for each
// sample format; no refill splits a frame.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "board/dac_registers.h"
#include "stream/sample_player.h"
#include "stream/stream_control.h"
#include "stream/stream_state.h"
#include "tests/support/board_log.h"
#include "tests/support/fake_drain_clock.h"
#include "tests/support/recording_window.h"
#include "tests/support/table_source.h"
#include "tests/support/virtual_boards.h"

namespace {

// Guards refills, which collects each recorded FIFO write's words in the order written.
std::mutex recordMutex;
std::vector<std::vector<std::uint32_t>> refills;
bool recording = false;
// The stream start's capacity probe writes from this thread; the refills come from the streaming thread.
const std::thread::id probingThread = std::this_thread::get_id();

using Outs32 = int32_t (*)(int64_t, uint32_t, uint32_t, const uint32_t*);

}  // namespace

// Stands in front of the board's PIO_OUTS32 for this executable.
extern "C" int32_t PIO_OUTS32(int64_t board, uint32_t offset, uint32_t count, const uint32_t* words) {
    // RTLD_NEXT finds the next PIO_OUTS32 in the library search order, the board's own. It is
    // looked up once, on the first call.
    static const auto board_outs32 = reinterpret_cast<Outs32>(dlsym(RTLD_NEXT, "PIO_OUTS32"));
    {
        std::lock_guard lock(recordMutex);
        // Only FIFO register writes made while recording and off the probing thread are kept. That
        // is the prime and the refills.
        if (recording && offset == dac::RegFifo && std::this_thread::get_id() != probingThread)
            refills.emplace_back(words, words + count);
    }
    // Every write is passed through, so the board sees exactly what it would without this wrapper.
    return board_outs32(board, offset, count, words);
}

namespace {

using samples::TSampleKind;

// The mapping, written out plainly.
std::uint32_t Code(TSampleKind kind, double sample) {
    // Signed16 is offset by 32768 and Unsigned16 is taken as is. Signed32 is divided by 65536,
    // rounded to nearest and capped at 32767. INT32_MAX gives 32768.0 before the cap, so the code
    // is 65535, and INT32_MIN gives 0. Floats are clamped to [-1, 1], scaled by 32767 and offset,
    // so -1 maps to 1 and 1 maps to 65535.
    switch (kind) {
        case TSampleKind::Signed16:
            return static_cast<std::uint32_t>(sample + 32768);
        case TSampleKind::Unsigned16:
            return static_cast<std::uint32_t>(sample);
        case TSampleKind::Signed32:
            return static_cast<std::uint32_t>(
                std::min(32767LL, llrintl(static_cast<long double>(sample) / 65536)) + 32768);
        default:
            return static_cast<std::uint32_t>(
                llrintl(static_cast<long double>(std::clamp(sample, -1.0, 1.0)) * 32767 + 32768));
    }
}

struct Case {
    TSampleKind kind;
    int channels;
};

class PlayedWordsTest : public ::testing::TestWithParam<Case> {};

// Uniform doubles cast to Sample. Upper bounds such as 32767.99 let the top value occur without
// overflowing the cast. The float range of ±1.2 exercises the clamp.
template <class Sample>
std::vector<Sample> Table(std::size_t n, std::mt19937& random, double low, double high) {
    std::uniform_real_distribution<double> value(low, high);
    std::vector<Sample> table(n);
    for (auto& sample : table) sample = static_cast<Sample>(value(random));
    return table;
}

TEST_P(PlayedWordsTest, WordsAreTheSamplesMappedAcrossRefillsAndTheLoopsWrap) {
    const Case c = GetParam();
    ASSERT_EQ(virtual_boards::Configure(), 0);
    fake_drain_clock::Installed drainClock;
    StreamState.SampleRate = virtual_boards::kSampleRate;
    // 3001 frames: neither the FIFO nor a refill is a whole number of passes.
    constexpr std::size_t kFrames = 3001;
    const std::size_t n = kFrames * static_cast<std::size_t>(c.channels);
    // A fixed seed per case makes every run draw the same table.
    std::mt19937 random(static_cast<unsigned>(c.channels * 10 + static_cast<int>(c.kind)));
    std::vector<double> values;
    std::unique_ptr<TableSource> source;
    // Keeps the table as doubles for the expected codes and hands the same samples to the source.
    const auto keep = [&](const auto& table) {
        values.assign(table.begin(), table.end());
        source = std::make_unique<TableSource>(c.kind, c.channels, table);
    };
    switch (c.kind) {
        case TSampleKind::Signed16:
            keep(Table<std::int16_t>(n, random, -32768, 32767.99));
            break;
        case TSampleKind::Unsigned16:
            keep(Table<std::uint16_t>(n, random, 0, 65535.99));
            break;
        case TSampleKind::Signed32:
            keep(Table<std::int32_t>(n, random, -2147483648.0, 2147483647.0));
            break;
        case TSampleKind::Float32:
            keep(Table<float>(n, random, -1.2, 1.2));
            break;
        case TSampleKind::Float64:
            keep(Table<double>(n, random, -1.2, 1.2));
            break;
    }
    TSamplePlayer player(*source, true);
    {
        std::lock_guard lock(recordMutex);
        refills.clear();
    }
    recording = true;
    StartStream(0, &player);
    // Waits until the streaming thread is waiting on the board after the prime.
    ASSERT_GT(KVX_AwaitWaiter(0, 20000), 0);
    for (int refill = 0; refill < 3; ++refill) {
        // Waits until the ring holds a full refill's 6145 words beyond what has been written, so
        // no refill comes up short of input.
        ASSERT_TRUE(Eventually([] {
            const TStreamReport live = CurrentStreamReport();
            return live.Playback->WordsQueued - live.Worker.OutCount >= 6145;
        }));
        const std::int64_t before = StreamState.OutCount;
        // Advancing to the first interrupt triggers one refill. The loop then waits for OutCount
        // to grow and the thread to wait again.
        KVX_AdvanceTime(0, virtual_boards::kCountsToFirstIrq);
        ASSERT_TRUE(Eventually([&] { return StreamState.OutCount > before; }));
        ASSERT_GT(KVX_AwaitWaiter(0, 20000), 0);
    }
    const TStreamReport report = StopStream();
    recording = false;
    EXPECT_EQ(report.Playback->InputUnderruns, 0u);

    std::lock_guard lock(recordMutex);
    ASSERT_EQ(refills.size(), 4u) << "the prime and three refills";
    std::size_t word = 0;
    for (std::size_t r = 0; r < refills.size(); ++r) {
        EXPECT_EQ(refills[r].size() % static_cast<std::size_t>(c.channels), 0u)
            << "refill " << r << " splits a frame";
        for (const std::uint32_t got : refills[r]) {
            // The index wraps with the table. The expected word is the channel i mod channels in
            // bits 16 and up, over the mapped code.
            const std::size_t i = word++ % n;
            const std::uint32_t expected =
                (static_cast<std::uint32_t>(i % static_cast<std::size_t>(c.channels)) << 16) |
                Code(c.kind, values[i]);
            ASSERT_EQ(got, expected) << "refill " << r << ", word " << word - 1;
        }
    }
    EXPECT_GT(word, n * 2) << "the table wrapped at least twice";
    EXPECT_EQ(static_cast<std::int64_t>(word), report.Worker.OutCount);
}

// Five formats times one to four channels gives twenty cases.
std::vector<Case> Cases() {
    std::vector<Case> cases;
    for (const TSampleKind kind : {TSampleKind::Signed16, TSampleKind::Unsigned16, TSampleKind::Signed32,
                                   TSampleKind::Float32, TSampleKind::Float64})
        for (int channels = 1; channels <= 4; ++channels) cases.push_back({kind, channels});
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
    // Indexed by the kind's integer value, giving names such as f32_2ch.
    static const char* const names[] = {"s16", "u16", "s32", "f32", "f64"};
    return std::string(names[static_cast<int>(info.param.kind)]) + "_" + std::to_string(info.param.channels) +
           "ch";
}

INSTANTIATE_TEST_SUITE_P(EachFormatAndChannelCount, PlayedWordsTest, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
