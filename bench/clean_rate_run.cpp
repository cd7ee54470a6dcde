// One real-time stream on the virtual board, for the clean-rate ladder of bench/clean_rate.sh: streams the
// cosine, four generated sines or a played 4-channel table at base clock / divisor for the given seconds
// and prints one JSON line (clean_rate_line.h): the engine's dry wake-ups, the board's underruns, and where
// each wake-up's time went. Usage: clean_rate_run FIFO_WORDS DIVISOR cosine|generator|player SECONDS
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/clean_rate_line.h"
#include "bench/stream_probe.h"
#include "platform/thread_priority.h"
#include "stream/dac_thread.h"
#include "stream/generator/wave_generator.h"
#include "stream/sample_player.h"
#include "stream/stream.h"
#include "stream/stream_control.h"
#include "stream/stream_state.h"
#include "tests/support/recording_window.h"
#include "tests/support/table_source.h"
#include "tests/support/virtual_boards.h"

namespace {

constexpr std::uint32_t kBaseClock = 40000000;

// The generator's four channels: sines of different frequencies, half scale.
std::vector<generator::TWave> FourSines() {
    std::vector<generator::TWave> waves;
    for (int channel = 0; channel < 4; ++channel) {
        generator::TWave wave;
        wave.channel = channel;
        wave.frequency = 1000.0 * (channel + 1);
        wave.amplitude = 16384;
        waves.push_back(wave);
    }
    return waves;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string sourceName = argc == 5 ? argv[3] : "";
    if (sourceName != "cosine" && sourceName != "generator" && sourceName != "player") {
        std::fprintf(stderr, "usage: clean_rate_run FIFO_WORDS DIVISOR cosine|generator|player SECONDS\n");
        return 2;
    }
    const auto fifoWords = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
    const auto divisor = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const double seconds = std::strtod(argv[4], nullptr);
    const double rate = kBaseClock / static_cast<double>(divisor);

    if (virtual_boards::Configure({.fifoWords = fifoWords, .baseClock = kBaseClock, .manualTime = false}) !=
        0) {
        std::fprintf(stderr, "clean_rate_run: the virtual board refused a FIFO of %u words\n", fifoWords);
        return 2;
    }
    recording_window::Clear();
    StreamState.BoardIndex = 0;
    StreamState.Amplitude = 16384;
    StreamState.WaveSamples = 256;
    StreamState.SampleRate = static_cast<std::uint32_t>(rate);
    std::vector<std::int16_t> table(4 * 48000);
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::int16_t>(i * 7919);
    TableSource source(samples::TSampleKind::Signed16, 4, table);
    TSamplePlayer player(source, true);
    generator::TWaveGenerator waves(FourSines());

    stream_probe::Reset(std::size_t{1} << 18, true);
    // The clock starts with the divisor SetRate computes; the ladder's divisors divide the base clock.
    StartStream(TStream::Window(), 0, sourceName == "player" ? &player : nullptr, nullptr, 0,
                sourceName == "generator" ? &waves : nullptr);
    clean_rate::TRun run;
    clean_rate::Watch(seconds, run);
    run.source = argv[3];
    run.fifoWords = fifoWords;
    run.divisor = divisor;
    run.rate = rate;
    run.seconds = seconds;
    run.dryWakeups = StreamState.DryWakeups.load();
    const platform::PriorityGrant granted = StreamState.DACThread->GrantedPriority();
    run.realtimeLevel = granted.kind == platform::PriorityGrant::RealTime ? granted.level : 0;
    StopStream();
    run.inputUnderruns = static_cast<long long>(player.Figures().InputUnderruns);
    clean_rate::Print(run);
    return 0;
}
