// A virtual board in manual time, the stream state at the window's design values, the recording window
// and the fake drain clock: the known state every stream test starts from.
#pragma once

#include <gtest/gtest.h>

#include "stream/stream_control.h"
#include "stream/stream_state.h"
#include "tests/support/fake_drain_clock.h"
#include "tests/support/recording_window.h"
#include "tests/support/virtual_boards.h"
#include "virtual_board/korvex_virtual.h"

class StreamFixture : public ::testing::Test {
  protected:
    void Configure(std::uint32_t fifoWords, std::uint32_t almostEmpty = 0) {
        ASSERT_EQ(
            virtual_boards::Configure({.boards = 2, .fifoWords = fifoWords, .almostEmpty = almostEmpty}), 0);
    }

    void SetUp() override {
        Configure(virtual_boards::kFifoWords);
        recording_window::Clear();
        StreamState.BoardIndex = 0;
        StreamState.BaseClock = 0;
        StreamState.Amplitude = 16384;
        StreamState.SampleRate = virtual_boards::kSampleRate;
        StreamState.WaveSamples = 256;
        StreamState.OutCount = 0;
        StreamState.FIFOSize = 0;
    }

    void TearDown() override {
        // Nothing may keep a stream from ending.
        for (std::int64_t board : {0, 1}) {
            KVX_SetWaitGate(board, 0);
            KVX_LoseAborts(board, 0);
        }
        StopStream();
    }

    static std::size_t Count(std::uint32_t msg) {
        std::size_t count = 0;
        for (const auto& message : recording_window::Posted()) count += message.Msg == msg;
        return count;
    }

    fake_drain_clock::Installed drainClock_;
};
