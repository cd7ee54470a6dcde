// A stream at the top rate in real time on the virtual board for a given time, next to CPU hogs: what the
// board and the streaming thread counted, read before the stop request.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/scheduling_text.h"
#include "stream/dac_thread.h"
#include "stream/stream_control.h"
#include "stream/stream_state.h"
#include "tests/support/virtual_boards.h"
#include "virtual_board/korvex_virtual.h"

struct SoakFigures {
    std::uint64_t underruns = 0;
    std::uint32_t dryWakeups = 0;
    std::uint64_t wordsClockedOut = 0;
    double seconds = 0;
    platform::PriorityGrant grant;
};

// hogs: busy threads at the normal policy beside the stream (0 when the load comes from outside).
inline SoakFigures RunRealtimeSoak(std::chrono::seconds length, int hogs) {
    virtual_boards::Configure({.manualTime = false});
    StreamState.BoardIndex = 0;
    StreamState.Amplitude = 16384;
    StreamState.WaveSamples = 256;
    StreamState.SampleRate = 125000;

    std::atomic<bool> done{false};
    std::vector<std::thread> busy;
    for (int i = 0; i < hogs; ++i) {
        busy.emplace_back([&done] {
            volatile std::uint64_t spin = 0;
            while (!done.load(std::memory_order_relaxed)) spin = spin + 1;
        });
    }
    const auto start = std::chrono::steady_clock::now();
    StartStream(0);
    std::this_thread::sleep_for(length);
    SoakFigures figures;
    KVX_Counters counters{};
    KVX_GetCounters(0, &counters);
    figures.underruns = counters.underruns;
    figures.wordsClockedOut = counters.words_clocked_out;
    figures.dryWakeups = StreamState.DryWakeups.load();
    figures.grant = StreamState.DACThread->GrantedPriority();
    figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    StopStream();
    done = true;
    for (auto& thread : busy) thread.join();
    return figures;
}

inline std::string SoakLine(const SoakFigures& f) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "%.0f s at 125 kS/s: %llu words clocked out, %llu underruns, %u dry wake-ups; ", f.seconds,
                  static_cast<unsigned long long>(f.wordsClockedOut),
                  static_cast<unsigned long long>(f.underruns), f.dryWakeups);
    return line + platform::SchedulingText(f.grant);
}
