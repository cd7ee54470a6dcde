// The wave generator's cost per word, each function's production path beside the plain definition word by
// word (tests/support/reference_generator.h) in the same run; the cosine synthesis' own figures
// (BM_SynthesizeWords, BM_PlainSynthesis) are in this run too.
#include <benchmark/benchmark.h>

#include <vector>

#include "stream/generator/sines.h"
#include "stream/generator/wave_generator.h"
#include "tests/support/reference_generator.h"

namespace {

using generator::TFunction;

// 40 MHz / 10 gives 4 000 000 words per second for both the production and the plain path.
constexpr std::uint32_t kBaseClock = 40000000, kDivisor = 10;  // 4 MS/s
constexpr std::size_t kFrames = 2048;                          // 8192 words: a refill of the default FIFO

// Four channels of the function at unrelated frequencies, as a lab would set them.
std::vector<generator::TWave> Waves(TFunction function) {
    std::vector<generator::TWave> waves;
    const double frequencies[] = {1000, 1234.5, 77777, 3.25};
    for (int ch = 0; ch < 4; ++ch) {
        generator::TWave wave;
        wave.channel = ch;
        wave.function = function;
        wave.frequency = frequencies[ch];
        // Each channel gets its own amplitude (16384 to 19384) and offset (0 to −300), besides its
        // own frequency.
        wave.amplitude = 16384 + 1000 * ch;
        wave.offset = -100.0 * ch;
        wave.duty = 0.3;
        wave.seed = 9;
        // Only the arbitrary function gets a table: 4096 samples rising by 16, from −32768 to
        // 32752.
        if (function == TFunction::Arbitrary)
            for (int i = 0; i < 4096; ++i)
                wave.arbitrary.push_back(static_cast<std::int16_t>(i * 16 - 32768));
        waves.push_back(wave);
    }
    return waves;
}

// kIsRate divides the word count by the elapsed time, and kInvert turns that into time per word.
void CountWords(benchmark::State& state, std::size_t words) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * words));
    state.counters["ns_per_word"] =
        benchmark::Counter(static_cast<double>(state.iterations() * words),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_GeneratorWords(benchmark::State& state) {
    const auto function = static_cast<TFunction>(state.range(0));
    state.SetLabel(std::string(generator::FunctionName(function)) +
                   (function == TFunction::Sine ? std::string(", ") + generator::SineImplementation() : ""));
    generator::TWaveGenerator waves(Waves(function));
    // Prepared once, outside the timed loop, so only Render is measured.
    waves.Prepare(8192, kBaseClock, kDivisor);
    std::vector<std::uint32_t> words(kFrames * 4);
    for (auto _ : state) {
        waves.Render(words.data(), kFrames);
        // Both calls keep the compiler from dropping the rendered words as unused.
        benchmark::DoNotOptimize(words.data());
        benchmark::ClobberMemory();
    }
    CountWords(state, words.size());
    // The tally covers every timed Render. mended_rate is the share of sines that took the mended
    // path, and it is added only when any sine was counted, so other functions get no such
    // counter.
    const generator::TRenderTally tally = waves.Tally();
    if (tally.fastSines + tally.mendedSines > 0)
        state.counters["mended_rate"] =
            static_cast<double>(tally.mendedSines) / static_cast<double>(tally.fastSines + tally.mendedSines);
}

void BM_PlainGeneratorWords(benchmark::State& state) {
    const auto function = static_cast<TFunction>(state.range(0));
    state.SetLabel(std::string(generator::FunctionName(function)));
    // The plain reference is built from the same waves, base clock and divisor, so each function's
    // two rows compare like with like.
    ReferenceGenerator plain(Waves(function), kBaseClock, kDivisor);
    std::vector<std::uint32_t> words(kFrames * 4);
    for (auto _ : state) {
        plain.Fill(words.data(), kFrames);
        benchmark::DoNotOptimize(words.data());
        benchmark::ClobberMemory();
    }
    CountWords(state, words.size());
}

// Registers one argument for each integer from 0 up to Arbitrary's value; each benchmark casts it
// back to TFunction.
void Functions(benchmark::internal::Benchmark* bench) {
    bench->ArgName("function");
    for (int function = 0; function <= static_cast<int>(TFunction::Arbitrary); ++function)
        bench->Arg(function);
}

BENCHMARK(BM_GeneratorWords)->Apply(Functions);
BENCHMARK(BM_PlainGeneratorWords)->Apply(Functions);

}  // namespace
