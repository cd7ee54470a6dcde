// One real-time stream on the virtual board, for the clean-rate ladder of bench/clean_rate.sh: streams the
// cosine or a played 4-channel table at base clock / divisor for the given seconds and prints one JSON
// line: the engine's dry wake-ups, the board's underruns, and where each wake-up's time went (the probe's
// figures, stream_probe.h). Usage: clean_rate_run FIFO_WORDS DIVISOR cosine|player SECONDS
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/stream_probe.h"
#include "platform/thread_priority.h"
#include "stream/dac_thread.h"
#include "stream/sample_player.h"
#include "stream/stream_control.h"
#include "stream/stream_state.h"
#include "tests/support/recording_window.h"
#include "tests/support/table_source.h"
#include "tests/support/virtual_boards.h"
#include "virtual_board/korvex_virtual.h"

namespace {

constexpr std::uint32_t kBaseClock = 40000000;

double Quantile(std::vector<double> values, double q) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
}

void PrintQuantiles(const char* name, const std::vector<double>& values) {
    std::printf(", \"%s_p50\": %.2f, \"%s_p99\": %.2f, \"%s_p999\": %.2f, \"%s_max\": %.2f", name,
                Quantile(values, 0.5), name, Quantile(values, 0.99), name, Quantile(values, 0.999), name,
                Quantile(values, 1.0));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5 || (std::strcmp(argv[3], "cosine") != 0 && std::strcmp(argv[3], "player") != 0)) {
        std::fprintf(stderr, "usage: clean_rate_run FIFO_WORDS DIVISOR cosine|player SECONDS\n");
        return 2;
    }
    const auto fifoWords = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
    const auto divisor = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const bool played = std::strcmp(argv[3], "player") == 0;
    const double seconds = std::strtod(argv[4], nullptr);
    const std::uint32_t level = fifoWords / 4;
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

    stream_probe::Reset(std::size_t{1} << 22, true);
    StartStream(0, played ? &player : nullptr);
    // The clock starts with the divisor SetRate computes; the ladder's divisors divide the base clock.
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    KVX_Counters counters{};
    KVX_GetCounters(0, &counters);
    const std::int64_t dry = StreamState.DryWakeups.load();
    const platform::PriorityGrant granted = StreamState.DACThread->GrantedPriority();
    StopStream();

    // Words below the level at a read, in microseconds of the stream: how long after the crossing.
    const auto late = [&](std::uint32_t fill) {
        return fill >= level ? 0.0 : (level - 1 - fill) / rate * 1e6;
    };
    std::vector<double> atReturn, atFirstRead, firstWrite, refill;
    for (const auto& burst : stream_probe::Bursts()) {
        atReturn.push_back(late(burst.fillAtReturn));
        atFirstRead.push_back(late(burst.fillAtWake));
        firstWrite.push_back(burst.firstWriteDelay * 1e6);
        refill.push_back(burst.refillLatency * 1e6);
    }
    std::printf(
        "{\"source\": \"%s\", \"fifo\": %u, \"divisor\": %u, \"samples_per_s\": %.0f, \"seconds\": %.1f, "
        "\"realtime_level\": %d, \"dry_wakeups\": %lld, \"underruns\": %llu, \"wakeups\": %zu",
        argv[3], fifoWords, divisor, rate, seconds,
        granted.kind == platform::PriorityGrant::RealTime ? granted.level : 0, static_cast<long long>(dry),
        static_cast<unsigned long long>(counters.underruns), stream_probe::Bursts().size());
    PrintQuantiles("wait_return_late_us", atReturn);
    PrintQuantiles("fill_read_late_us", atFirstRead);
    PrintQuantiles("first_write_us", firstWrite);
    PrintQuantiles("refill_us", refill);
    std::printf("}\n");
    return 0;
}
