/*
 * Implements the two calls of the clean-rate line. Watch samples the probe's preemption and
 * minor-fault counts for the streaming thread before and after sleeping for the run's length, then
 * reads the board's underrun counter. Print turns each of the probe's bursts into five delays in
 * microseconds and prints their quantiles as the remaining fields of one JSON object. Watch must
 * run while the stream runs; Print must run after the streaming thread has ended.
 */
#include "bench/clean_rate_line.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

#include "bench/stream_probe.h"
#include "virtual_board/korvex_virtual.h"

namespace {

// values is taken by value, so the sort leaves the caller's vector unchanged. It picks the element
// at floor(q·(n−1)) with no interpolation: with 1000 values, p99 is index 989, and q = 1.0 gives
// the maximum. An empty vector gives −1, which marks a quantile with no data.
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

void clean_rate::Watch(double seconds, TRun& run) {
    clockid_t worker{};
    while (!stream_probe::WorkerClock(worker)) std::this_thread::sleep_for(std::chrono::microseconds(100));
    // Both counts are kept as differences from this point, so activity before the watched time is
    // left out.
    const long preemptions0 = stream_probe::WorkerPreemptions();
    const long faults0 = stream_probe::WorkerMinorFaults();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    KVX_Counters counters{};
    // The underrun figure is the board's running total, not a difference over the watch.
    KVX_GetCounters(0, &counters);
    run.underruns = counters.underruns;
    run.preemptions = stream_probe::WorkerPreemptions() - preemptions0;
    run.minorFaults = stream_probe::WorkerMinorFaults() - faults0;
}

void clean_rate::Print(const TRun& run) {
    const std::uint32_t level = run.fifoWords / 4;
    // Words below the level at a read, in microseconds of the stream: how long after the crossing.
    const auto late = [&](std::uint32_t fill) {
        // The subtraction uses level − 1 − fill, so a fill one below the level reads as 0 µs late.
        // For example, with 8192 words the level is 2048; a fill of 1048 at 125000 words/s gives
        // 999 / 125000 = 7992 µs.
        return fill >= level ? 0.0 : (level - 1 - fill) / run.rate * 1e6;
    };
    std::vector<double> atReturn, atFirstRead, firstRead, firstWrite, refill;
    for (const auto& burst : stream_probe::Bursts()) {
        atReturn.push_back(late(burst.fillAtReturn));
        atFirstRead.push_back(late(burst.fillAtWake));
        firstRead.push_back(burst.firstReadDelay * 1e6);
        firstWrite.push_back(burst.firstWriteDelay * 1e6);
        refill.push_back(burst.refillLatency * 1e6);
    }
    std::printf(
        "{\"source\": \"%s\", \"fifo\": %u, \"divisor\": %u, \"samples_per_s\": %.0f, \"seconds\": %.1f, "
        "\"realtime_level\": %d, \"dry_wakeups\": %lld, \"underruns\": %llu, \"input_underruns\": %lld, "
        "\"preemptions\": %ld, \"minor_faults\": %ld, \"wakeups\": %zu",
        run.source, run.fifoWords, run.divisor, run.rate, run.seconds, run.realtimeLevel, run.dryWakeups,
        run.underruns, run.inputUnderruns, run.preemptions, run.minorFaults, stream_probe::Bursts().size());
    PrintQuantiles("wait_return_late_us", atReturn);
    PrintQuantiles("fill_read_late_us", atFirstRead);
    PrintQuantiles("first_read_us", firstRead);
    PrintQuantiles("first_write_us", firstWrite);
    PrintQuantiles("refill_us", refill);
    std::printf("}\n");
    std::fflush(stdout);
}
