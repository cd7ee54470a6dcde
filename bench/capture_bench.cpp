// What capture into a WAV file costs the virtual board at 125 kS/s: one refill cycle as the streaming
// thread meets it (6144 ticks played out, caught up by the next driver call, then the fill read, one
// PIO_OUTS32 of 6144 words and the status read), without and with capture, in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "board/dac_registers.h"
#include "tests/support/virtual_boards.h"
#include "virtual_board/korvex_virtual.h"

namespace {

constexpr std::uint32_t kDivisor = 320;  // 40 MHz / 320 = 125000 words/s
constexpr std::uint32_t kWords = 6144;   // a refill from the almost-empty level of an 8192-word FIFO

void BM_RefillCycle125k(benchmark::State& state) {
    const bool capture = state.range(0) != 0;
    virtual_boards::Configure();
    const std::string path =
        (std::filesystem::temp_directory_path() / ("capture-bench-" + std::to_string(getpid()) + ".wav"))
            .string();
    if (capture && KVX_SetCaptureFile(0, path.c_str()) != 0) state.SkipWithError("no capture in this build");
    std::vector<std::uint32_t> words(kWords);
    for (std::uint32_t i = 0; i < kWords; ++i) words[i] = (i % 4) << 16 | (i * 7 & 0xffff);
    PIO_OUTS32(0, dac::RegFifo, 8192 - 1, words.data());
    PIO_Out32(0, dac::RegRateDivisor, kDivisor);
    for (auto _ : state) {
        KVX_AdvanceTime(0, std::uint64_t{kWords} * kDivisor);
        benchmark::DoNotOptimize(PIO_In32(0, dac::RegFifo));
        PIO_OUTS32(0, dac::RegFifo, kWords, words.data());
        benchmark::DoNotOptimize(PIO_In32(0, dac::RegStatus));
        state.PauseTiming();
        KVX_ClearLog(0);
        state.ResumeTiming();
    }
    PIO_Out32(0, dac::RegRateDivisor, 0);
    KVX_SetCaptureFile(0, nullptr);
    std::filesystem::remove(path);
    state.SetItemsProcessed(state.iterations() * kWords);
    state.counters["cycles_per_s_of_stream"] = 125000.0 / kWords;
}
BENCHMARK(BM_RefillCycle125k)->ArgName("capture")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
