// Synthesis cost per word, beside its baselines from the same run: the production path
// (BM_SynthesizeWords), the plain defining formula (BM_PlainSynthesis) and the memory floor of storing the
// packed words (BM_StoreFloor); a whole refill onto the virtual board; and how long the largest
// "Write x" holds the refill lock.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

#include "board/dac_registers.h"
#include "stream/fifo_refill.h"
#include "stream/fifo_word.h"
#include "stream/stream_state.h"
#include "stream/waveform_synthesis.h"
#include "stream/waveform_synthesis_paths.h"
#include "tests/support/reference_synthesis.h"
#include "tests/support/virtual_boards.h"
#include "virtual_board/korvex_virtual.h"

namespace {

constexpr std::uint32_t kDefaultWaveSamples = 256, kDefaultAmplitude = 16384;

// The share of words whose code the fast path left to the extended computation, over 2^22 words in calls
// of n from phase 0.
double FallbackRate(std::int32_t n, std::uint32_t waveSamples, std::uint32_t amplitude) {
    std::vector<std::uint32_t> words(static_cast<std::size_t>(n));
    std::array<double, 4> phases{};
    const std::atomic<std::uint32_t> samples{waveSamples}, scale{amplitude};
    std::int64_t extended = 0, total = 0;
    while (total < (1 << 22)) {
        extended += synthesis::Synthesize(words.data(), n, phases, samples, scale).extendedWords;
        total += n;
    }
    return static_cast<double>(extended) / static_cast<double>(total);
}

// Words a second, and their inverse as ns_per_word, for a benchmark that makes n words an iteration.
void CountWords(benchmark::State& state, std::int32_t n) {
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["ns_per_word"] =
        benchmark::Counter(static_cast<double>(state.iterations() * n),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Synthesize(benchmark::State& state, std::uint32_t samples, std::uint32_t scale) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    std::vector<std::uint32_t> words(static_cast<std::size_t>(n));
    std::array<double, 4> phases{};
    const std::atomic<std::uint32_t> waveSamples{samples}, amplitude{scale};
    for (auto _ : state) {
        SynthesizeWords(words.data(), n, phases, waveSamples, amplitude);
        benchmark::DoNotOptimize(words.data());
        benchmark::ClobberMemory();
    }
    CountWords(state, n);
    state.counters["fallback_rate"] = FallbackRate(n, waveSamples, amplitude);
}

void Plain(benchmark::State& state, std::uint32_t waveSamples, std::uint32_t amplitude) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    std::vector<std::uint32_t> words(static_cast<std::size_t>(n));
    ReferenceSynthesis plain;
    for (auto _ : state) {
        plain.Fill(words.data(), n, waveSamples, [amplitude] { return amplitude; });
        benchmark::DoNotOptimize(words.data());
        benchmark::ClobberMemory();
    }
    CountWords(state, n);
}

// Arguments: n (WaveSamples 256, amplitude 16384), or n, WaveSamples and amplitude.
void BM_SynthesizeWords(benchmark::State& state) {
    Synthesize(state, kDefaultWaveSamples, kDefaultAmplitude);
}
void BM_PlainSynthesis(benchmark::State& state) { Plain(state, kDefaultWaveSamples, kDefaultAmplitude); }
std::uint32_t Arg(const benchmark::State& state, int i) { return static_cast<std::uint32_t>(state.range(i)); }
void BM_SynthesizeWordsAt(benchmark::State& state) { Synthesize(state, Arg(state, 1), Arg(state, 2)); }
void BM_PlainSynthesisAt(benchmark::State& state) { Plain(state, Arg(state, 1), Arg(state, 2)); }

// Storing n packed words of a counter: what any synthesis must at least pay.
void BM_StoreFloor(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    std::vector<std::uint32_t> words(static_cast<std::size_t>(n));
    std::uint32_t counter = 0;
    for (auto _ : state) {
        for (std::int32_t j = 0; j < n; ++j)
            words[static_cast<std::size_t>(j)] =
                PackFIFOWord(0, static_cast<std::uint32_t>(j) & 3u, counter++);
        benchmark::DoNotOptimize(words.data());
        benchmark::ClobberMemory();
    }
    CountWords(state, n);
}

void Sizes(benchmark::internal::Benchmark* bench) {
    for (const std::int64_t n : {4, 1024, 8192, 65536}) bench->Arg(n);
}
// Settings beside the default (256 samples, amplitude 16384): the extremes of the sliders, and amplitude 1
// with 6 samples, whose cosines of +-0.5 land on half-integers and go to the extended code.
void Settings(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"n", "samples", "amplitude"});
    for (const auto& [samples, amplitude] : std::initializer_list<std::pair<std::int64_t, std::int64_t>>{
             {2, 32767}, {6, 1}, {100, 12345}, {258, 32767}})
        bench->Args({8192, samples, amplitude});
}

BENCHMARK(BM_SynthesizeWords)->Apply(Sizes);
BENCHMARK(BM_PlainSynthesis)->Apply(Sizes);
BENCHMARK(BM_StoreFloor)->Apply(Sizes);
BENCHMARK(BM_SynthesizeWordsAt)->Apply(Settings);
BENCHMARK(BM_PlainSynthesisAt)->Apply(Settings);

// A whole refill: allocation, synthesis under the lock, and the write to the virtual board.
void BM_RefillFIFO(benchmark::State& state) {
    const auto n = static_cast<std::int32_t>(state.range(0));
    virtual_boards::Configure({.fifoWords = 65536});
    StreamState.BoardIndex = 0;
    StreamState.Amplitude = kDefaultAmplitude;
    StreamState.WaveSamples = kDefaultWaveSamples;
    for (auto _ : state) {
        RefillFIFO(n);
        state.PauseTiming();
        PIO_Out32(0, dac::RegControl, dac::ControlClearFifo);
        KVX_ClearLog(0);
        state.ResumeTiming();
    }
    CountWords(state, n);
}
BENCHMARK(BM_RefillFIFO)->Arg(1024)->Arg(8192)->Arg(65536);

// The largest "Write x" (16,777,216 words) on the UI thread, while a second thread waits for the refill
// lock as the streaming thread would: the time from the call until that thread holds the lock, which
// bounds the hold from above (it includes the allocation before the lock is taken).
void BM_WriteTimesLockHold(benchmark::State& state) {
    constexpr std::int32_t kWords = 16777216;
    virtual_boards::Configure({.fifoWords = 1048576});
    StreamState.BoardIndex = 0;
    StreamState.Amplitude = kDefaultAmplitude;
    StreamState.WaveSamples = kDefaultWaveSamples;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        std::atomic<bool> ready{false};
        Clock::time_point acquired;
        std::thread waiter([&] {
            ready = true;
            // Wait to see the lock taken, then queue for it.
            while (StreamState.RefillLock.try_lock()) {
                StreamState.RefillLock.unlock();
                std::this_thread::yield();
            }
            StreamState.RefillLock.lock();
            acquired = Clock::now();
            StreamState.RefillLock.unlock();
        });
        while (!ready) std::this_thread::yield();
        const Clock::time_point start = Clock::now();
        RefillFIFO(kWords);
        waiter.join();
        state.SetIterationTime(std::chrono::duration<double>(acquired - start).count());
        PIO_Out32(0, dac::RegControl, dac::ControlClearFifo);
        KVX_ClearLog(0);
    }
    state.SetItemsProcessed(state.iterations() * kWords);
}
BENCHMARK(BM_WriteTimesLockHold)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
