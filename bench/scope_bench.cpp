// The scope's frame: decimating a span of words to min/max columns and painting the whole plot, for spans
// of 1,000 and 125,000 words (one second at 125 kS/s), on Qt's offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <array>
#include <vector>

#include "stream/waveform_synthesis.h"
#include "ui/scope_decimation.h"
#include "ui/scope_view.h"

namespace {

constexpr int kPlotColumns = 652;  // the plot's width in the scope's first size

// Words of the four channels at the window's design values, as a stream writes them.
std::vector<std::uint32_t> StreamWords(std::size_t n) {
    std::vector<std::uint32_t> words(n);
    std::array<double, 4> phases{};
    const std::atomic<std::uint32_t> waveSamples{256}, amplitude{16384};
    SynthesizeWords(words.data(), static_cast<std::int32_t>(n), phases, waveSamples, amplitude);
    return words;
}

void BM_ScopeDecimate(benchmark::State& state) {
    const auto span = static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint32_t> words = StreamWords(span);
    TScopeColumns columns;
    for (auto _ : state) {
        DecimateMinMax(words, span, kPlotColumns, columns);
        benchmark::DoNotOptimize(columns[0].data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(span));
}

// A whole frame as the refresh timer asks for it: trigger search, decimation, grid, labels and traces.
void BM_ScopeFrame(benchmark::State& state) {
    const auto span = static_cast<std::size_t>(state.range(0));
    // Two spans of history, so the trigger has a crossing to find before the newest span.
    const std::vector<std::uint32_t> words = StreamWords(2 * span + 4096);
    TScopeView view;
    view.resize(kPlotColumns + 66, 360);
    TScopeSettings settings;
    settings.SpanWords = span;
    settings.SpanMs = static_cast<double>(span) / 125.0;
    view.SetSettings(settings);
    view.SetWords(words);
    QImage image(view.size(), QImage::Format_RGB32);
    for (auto _ : state) {
        view.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["triggered"] = view.Triggered() ? 1 : 0;
}

BENCHMARK(BM_ScopeDecimate)->Arg(1000)->Arg(125000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScopeFrame)->Arg(1000)->Arg(125000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
