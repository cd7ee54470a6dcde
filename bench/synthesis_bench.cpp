// Synthesis speed: a refill of the whole FIFO must take far less than the FIFO takes to play out from
// its almost-empty level (at 125 kS/s, 2048 words last 16 ms).
#include <benchmark/benchmark.h>

#include <vector>

#include "dac_registers.h"
#include "fifo_refill.h"
#include "korvex_virtual.h"
#include "stream_state.h"
#include "waveform_synthesis.h"

namespace {

void BM_SynthesizeWords(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    std::vector<std::uint32_t> words(static_cast<std::size_t>(n));
    std::array<double, 4> phases{};
    std::atomic<std::uint32_t> waveSamples{256}, amplitude{16384};
    for (auto _ : state) {
        SynthesizeWords(words.data(), n, phases, waveSamples, amplitude);
        benchmark::DoNotOptimize(words.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SynthesizeWords)->Arg(1024)->Arg(8192);

// A whole refill: allocation, synthesis under the lock, and the write to the virtual board.
void BM_RefillFIFO(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    const KVX_Config config{1, 8192, 0, 40000000};
    KVX_Configure(&config);
    KVX_SetManualTime(0, 1);
    StreamState.Amplitude = 16384;
    StreamState.WaveSamples = 256;
    for (auto _ : state) {
        RefillFIFO(n);
        state.PauseTiming();
        PIO_Out32(0, dac::RegControl, dac::ControlClearFifo);
        KVX_ClearLog(0);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RefillFIFO)->Arg(8192);

}  // namespace
