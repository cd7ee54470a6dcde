// A virtual board in manual time, the stream state at the window's design values, the recording window
// and the fake drain clock: the known state every stream test starts from.
#pragma once

#include <gtest/gtest.h>

#include "stream/stream_control.h"
#include "stream/stream_state.h"
#include "tests/support/fake_drain_clock.h"
#include "tests/support/recording_window.h"
#include "virtual_board/korvex_virtual.h"

class StreamFixture : public ::testing::Test {
  protected:
    void Configure(std::uint32_t fifoWords, std::uint32_t almostEmpty = 0) {
        const KVX_Config config{2, fifoWords, almostEmpty, 40000000};
        ASSERT_EQ(KVX_Configure(&config), 0);
        KVX_SetManualTime(0, 1);
        KVX_SetManualTime(1, 1);
    }

    void SetUp() override {
        Configure(8192);
        recording_window::Clear();
        StreamState.BoardIndex = 0;
        StreamState.BaseClock = 0;
        StreamState.Amplitude = 16384;
        StreamState.SampleRate = 10000;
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
