// The tap's cost on the streaming thread beside the refill it follows, in the same run: refills of n
// words onto the virtual board with the tap off and on, and the tap's copy of n words alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "board/dac_registers.h"
#include "stream/fifo_refill.h"
#include "stream/stream_state.h"
#include "stream/word_tap.h"
#include "virtual_board/korvex_virtual.h"

namespace {

// Refills of n words with the tap off and on in turn, each timed on its own, so that the machine's load
// falls on both alike; the counters are the mean of each kind, in microseconds.
void BM_RefillTapCost(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    const KVX_Config config{1, 65536, 0, 40000000};
    KVX_Configure(&config);
    KVX_SetManualTime(0, 1);
    StreamState.BoardIndex = 0;
    StreamState.Amplitude = 16384;
    StreamState.WaveSamples = 256;
    WordTap.Allocate();
    using Clock = std::chrono::steady_clock;
    Clock::duration spent[2]{};
    for (auto _ : state) {
        for (const bool tapped : {false, true}) {
            if (tapped) WordTap.Enable();
            const Clock::time_point start = Clock::now();
            RefillFIFO(n);
            spent[tapped] += Clock::now() - start;
            WordTap.Disable();
            PIO_Out32(0, dac::RegControl, dac::ControlClearFifo);
            KVX_ClearLog(0);
        }
    }
    const auto mean = [&](bool tapped) {
        return std::chrono::duration<double, std::micro>(spent[tapped]).count() /
               static_cast<double>(state.iterations());
    };
    state.counters["untapped_us"] = mean(false);
    state.counters["tapped_us"] = mean(true);
}
BENCHMARK(BM_RefillTapCost)->Arg(6144)->Arg(8192)->Unit(benchmark::kMicrosecond);

// The copy into the ring alone, as a refill of n words makes it.
void BM_WordTapWrite(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<std::uint32_t> words(n, 0x8000);
    TWordTap tap;
    tap.Allocate();
    tap.Enable();
    for (auto _ : state) {
        tap.Write(words.data(), n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

BENCHMARK(BM_WordTapWrite)->Arg(6144)->Arg(8192)->Unit(benchmark::kMicrosecond);

}  // namespace
