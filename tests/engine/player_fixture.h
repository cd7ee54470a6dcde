// A stream of the sample player on the virtual board in manual time, played refill by refill: the board's
// word capture is the oracle of what came out.
#pragma once

#include <memory>
#include <vector>

#include "stream/fifo_word.h"
#include "stream/output_rest.h"
#include "stream/sample_player.h"
#include "tests/engine/stream_fixture.h"
#include "tests/support/board_drain_clock.h"
#include "tests/support/board_log.h"

class PlayerFixture : public StreamFixture {
  protected:
    void SetUp() override {
        StreamFixture::SetUp();
        KVX_SetCapture(0, 1 << 22);
    }
    void TearDown() override {
        StreamFixture::TearDown();
        KVX_SetCapture(0, 0);
    }

    // Lets the FIFO fall below its level once and waits until the thread has refilled it and waits again,
    // or has ended. With waitForInput it first waits until the ring holds a refill's words or the input has
    // ended; without, the input is meant to be short.
    void Step(bool waitForInput = true) {
        if (waitForInput) {
            ASSERT_TRUE(Eventually([&] {
                const TStreamReport live = CurrentStreamReport();
                const std::int64_t popped =
                    live.Worker.OutCount - live.Playback->FramesFilled * live.Playback->Channels;
                return live.Ended || live.Playback->InputEnded ||
                       live.Playback->WordsQueued - popped >=
                           std::int64_t{virtual_boards::kWordsToFirstIrq} + 4;
            }));
        }
        // From the wait, play just enough to take the fill below the level: a FIFO that a refill left short
        // of full (the input ended meanwhile) is never run dry by the step itself.
        ASSERT_TRUE(
            Eventually([] { return Counters().waiters > 0 || CurrentStreamReport().Ended.has_value(); }));
        if (CurrentStreamReport().Ended) return;
        const std::uint32_t fill = Counters().fill;
        const std::int64_t before = StreamState.OutCount;
        const std::uint32_t played =
            fill >= virtual_boards::kAlmostEmptyLevel ? fill - virtual_boards::kAlmostEmptyLevel + 1 : 0;
        KVX_AdvanceTime(0, std::uint64_t{played} * virtual_boards::kDivisor);
        ASSERT_TRUE(Eventually(
            [&] { return StreamState.OutCount > before || CurrentStreamReport().Ended.has_value(); }));
        ASSERT_TRUE(
            Eventually([] { return Counters().waiters > 0 || CurrentStreamReport().Ended.has_value(); }));
    }

    // Steps until the thread ends by itself (at most steps times).
    void PlayToTheEnd(int steps = 1000) {
        for (int step = 0; step < steps && !CurrentStreamReport().Ended; ++step) Step();
        ASSERT_TRUE(CurrentStreamReport().Ended) << "the stream did not end";
    }

    // Stops with the board playing while the stop waits, so that every word written comes out.
    TStreamReport StopPlayingOut(const TOutputRest* rest = nullptr) {
        board_drain_clock::Installed clock;
        return rest != nullptr ? StopStream(*rest) : StopStream();
    }

    static std::vector<std::uint32_t> Captured() {
        std::vector<std::uint32_t> words(1 << 22);
        words.resize(KVX_ReadCapture(0, words.data(), static_cast<std::uint32_t>(words.size())));
        return words;
    }
    static KVX_Counters Counters() {
        KVX_Counters counters{};
        KVX_GetCounters(0, &counters);
        return counters;
    }

    // The words of frames of unsigned 16-bit codes, channel k of each frame on board channel k.
    static std::vector<std::uint32_t> Words(const std::vector<std::uint16_t>& codes, int channels) {
        std::vector<std::uint32_t> words;
        for (std::size_t i = 0; i < codes.size(); ++i)
            words.push_back(PackFIFOWord(
                0, static_cast<std::uint32_t>(i % static_cast<std::size_t>(channels)), codes[i]));
        return words;
    }
    // frames frames of channels codes counting up from first.
    static std::vector<std::uint16_t> Codes(std::size_t frames, int channels, std::uint16_t first) {
        std::vector<std::uint16_t> codes(frames * static_cast<std::size_t>(channels));
        for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<std::uint16_t>(first + i);
        return codes;
    }
};
