// Streaming on the virtual board in real time: CPU per stream-second at 125 kS/s with the refill latency,
// the highest sustained rate for FIFOs of 8192 and 1024 words, and the time of Go and Stop. The streaming
// thread is watched from outside (stream_probe.h); the engine carries no instrumentation.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/stream_probe.h"
#include "board/dac_registers.h"
#include "platform/monotonic_clock.h"
#include "platform/thread_priority.h"
#include "stream/dac_thread.h"
#include "stream/generator/wave_generator.h"
#include "stream/sample_player.h"
#include "stream/stream.h"
#include "stream/stream_control.h"
#include "stream/stream_margin.h"
#include "stream/stream_state.h"
#include "tests/support/recording_window.h"
#include "tests/support/table_source.h"
#include "tests/support/virtual_boards.h"
#include "virtual_board/korvex_virtual.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint32_t kBaseClock = 40000000;

double Seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void Configure(std::uint32_t fifoWords, bool manualTime) {
    virtual_boards::Configure({.fifoWords = fifoWords, .baseClock = kBaseClock, .manualTime = manualTime});
    recording_window::Clear();
    StreamState.BoardIndex = 0;
    StreamState.Amplitude = 16384;
    StreamState.WaveSamples = 256;
}

double Quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
}

struct StreamFigures {
    double wall = 0, workerCpu = 0, processCpu = 0;
    int realTimeLevel = 0;          // the streaming thread's SCHED_FIFO level, 0 if refused
    KVX_Counters counters{};        // read before the stop request
    long minorFaults = 0;           // the streaming thread's, over the same span, read from /proc
    TStreamReport::TMargin margin;  // the engine's own figures, read before the stop request
};

// One real-time stream of the given length; the figures cover it from the first interrupt wait on. With a
// generator and changeEvery, the main thread gives a live change that often and keeps the reports.
StreamFigures Stream(std::uint32_t fifoWords, std::uint32_t sampleRate, std::chrono::milliseconds length,
                     TSamplePlayer* player = nullptr, generator::TWaveGenerator* waves = nullptr,
                     std::chrono::milliseconds changeEvery = {},
                     std::vector<generator::TChangeReport>* reports = nullptr) {
    Configure(fifoWords, false);
    StreamState.SampleRate = sampleRate;
    stream_probe::Reset(1 << 20);
    StartStream(TStream::Window(), 0, player, nullptr, 0, waves);
    clockid_t worker;
    while (!stream_probe::WorkerClock(worker)) std::this_thread::sleep_for(std::chrono::microseconds(100));
    StreamFigures figures;
    const long faults0 = stream_probe::WorkerMinorFaults();
    const double worker0 = Seconds(worker), process0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    const Clock::time_point start = Clock::now();
    if (waves != nullptr && changeEvery.count() > 0) {
        for (int i = 0; Clock::now() - start < length; ++i) {
            std::this_thread::sleep_for(changeEvery);
            waves->Change(0, {.amplitude = 10000.0 + (i % 2) * 5000});
            for (const auto& report : waves->TakeReports()) reports->push_back(report);
        }
    } else {
        std::this_thread::sleep_for(length);
    }
    figures.workerCpu = Seconds(worker) - worker0;
    figures.processCpu = Seconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
    figures.wall = std::chrono::duration<double>(Clock::now() - start).count();
    figures.minorFaults = stream_probe::WorkerMinorFaults() - faults0;
    KVX_GetCounters(0, &figures.counters);
    figures.margin = CurrentStreamReport().Margin;
    const platform::PriorityGrant granted = StreamState.DACThread->GrantedPriority();
    if (granted.kind == platform::PriorityGrant::RealTime) figures.realTimeLevel = granted.level;
    StopStream();
    return figures;
}

void ReportBursts(benchmark::State& state, std::uint32_t almostEmpty, double sampleRate) {
    std::vector<double> latencies, wakeLatencies;
    for (const auto& burst : stream_probe::Bursts()) {
        latencies.push_back(burst.refillLatency * 1e6);
        // How long the FIFO had been below its almost-empty level when the thread read it.
        const double below = almostEmpty > burst.fillAtWake ? almostEmpty - burst.fillAtWake : 0;
        wakeLatencies.push_back(below / sampleRate * 1e6);
    }
    state.counters["bursts"] = static_cast<double>(latencies.size());
    state.counters["refill_us_median"] = Quantile(latencies, 0.5);
    state.counters["refill_us_p99"] = Quantile(latencies, 0.99);
    state.counters["refill_us_max"] = Quantile(latencies, 1.0);
    state.counters["wake_us_median"] = Quantile(wakeLatencies, 0.5);
    state.counters["wake_us_p99"] = Quantile(wakeLatencies, 0.99);
    state.counters["wake_us_p999"] = Quantile(wakeLatencies, 0.999);
    state.counters["wake_us_max"] = Quantile(wakeLatencies, 1.0);
    state.counters["budget_us"] = almostEmpty / sampleRate * 1e6;
}

// 10 s at 125 kS/s, the slider's top rate, with an 8192-word FIFO and with a 262144-word one (whose refills
// of 196608 words once mapped a fresh megabyte each). The engine's own figures beside the probe's.
void BM_StreamCost(benchmark::State& state) {
    const auto fifoWords = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) {
        const StreamFigures f = Stream(fifoWords, 125000, std::chrono::seconds(10));
        state.SetIterationTime(f.wall);
        state.counters["worker_cpu_per_s"] = f.workerCpu / f.wall;
        state.counters["rest_cpu_per_s"] = (f.processCpu - f.workerCpu) / f.wall;
        state.counters["process_cpu_per_s"] = f.processCpu / f.wall;
        state.counters["underruns"] = static_cast<double>(f.counters.underruns);
        state.counters["realtime_level"] = f.realTimeLevel;
        ReportBursts(state, fifoWords / 4, 125000);
        const double bursts = static_cast<double>(stream_probe::Bursts().size());
        state.counters["minor_faults"] = static_cast<double>(f.minorFaults);
        state.counters["faults_per_refill"] = bursts > 0 ? f.minorFaults / bursts : 0;
        state.counters["wakeups_per_s"] = static_cast<double>(f.margin.Wakeups) / f.wall;
        state.counters["engine_refill_us_p50"] = f.margin.RefillP50Us.value_or(-1);
        state.counters["engine_refill_us_p99"] = f.margin.RefillP99Us.value_or(-1);
        state.counters["engine_refill_us_max"] = f.margin.RefillMaxUs.value_or(-1);
        state.counters["engine_margin_min_words"] = f.margin.MinWords ? *f.margin.MinWords : -1.0;
        std::uint32_t probeMin = UINT32_MAX;
        for (const auto& burst : stream_probe::Bursts()) probeMin = std::min(probeMin, burst.fillAtWake);
        state.counters["probe_margin_min_words"] = probeMin;
        state.counters["measured_rate_error_ppm"] = f.margin.MeasuredRateErrorPpm.value_or(1e9);
        state.counters["measured_seconds"] = f.margin.MeasuredSeconds;
    }
}
BENCHMARK(BM_StreamCost)
    ->ArgName("fifo")
    ->Arg(8192)
    ->Arg(262144)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->Unit(benchmark::kSecond);

// What the new figures cost the streaming thread per wake-up: its two clock reads and the two records.
void BM_MarginFigures(benchmark::State& state) {
    static TStreamMargin margin;
    margin.Reset();
    std::int64_t written = 8192;
    for (auto _ : state) {
        const std::int64_t woke = platform::MonotonicNs();
        margin.Wakeup(2000, written, woke, 320);
        written += 6192;
        margin.Refilled(woke, platform::MonotonicNs());
    }
    state.counters["ns_per_wakeup"] = benchmark::Counter(
        static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MarginFigures);

// The machine's own wake-up latency: a SCHED_FIFO thread at the streaming thread's level sleeps to absolute
// instants 1 ms apart (cyclictest's default interval) with clock_nanosleep for 5 s, and each wake-up's
// lateness is timed. On a virtual machine a longer sleep wakes later (its idle processor halts deeper).
void BM_MachineWakeup(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<double> late;
        late.reserve(5000);
        bool realTime = false;
        std::thread sleeper([&] {
            sched_param param{};
            param.sched_priority = platform::kStreamingRealTimeLevel;
            realTime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
            timespec next{};
            clock_gettime(CLOCK_MONOTONIC, &next);
            for (int i = 0; i < 5000; ++i) {
                next.tv_nsec += 1000000;
                if (next.tv_nsec >= 1000000000) {
                    next.tv_nsec -= 1000000000;
                    ++next.tv_sec;
                }
                clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                late.push_back(static_cast<double>(now.tv_sec - next.tv_sec) * 1e6 +
                               static_cast<double>(now.tv_nsec - next.tv_nsec) * 1e-3);
            }
        });
        sleeper.join();
        state.SetIterationTime(5.0);
        state.counters["wake_us_p50"] = Quantile(late, 0.5);
        state.counters["wake_us_p99"] = Quantile(late, 0.99);
        state.counters["wake_us_p999"] = Quantile(late, 0.999);
        state.counters["wake_us_max"] = Quantile(late, 1.0);
        state.counters["realtime"] = realTime;
    }
}
BENCHMARK(BM_MachineWakeup)->UseManualTime()->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond);

// The virtual board's own wake-up beside the machine's, taken in turns by one SCHED_FIFO thread at the
// streaming thread's level: a wait for the almost-empty interrupt of a FIFO that crosses its level about
// 1 ms after the clock starts (8 MS/s), against clock_nanosleep to the same instant. Each figure is how
// long after the instant the call returned; the difference is what the board's wait adds.
void BM_BoardWakeup(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<double> board, sleep;
        bool realTime = false;
        std::thread sleeper([&] {
            sched_param param{};
            param.sched_priority = platform::kStreamingRealTimeLevel;
            realTime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
            constexpr std::uint32_t kFifo = 16384, kLevel = 4096, kDivisor = 5;  // 8 MS/s at 40 MHz
            constexpr std::uint32_t kAbove = 8000;  // words above the level: 1 ms
            std::vector<std::uint32_t> words(kLevel + kAbove, 0x8000);
            for (int i = 0; i < 1000; ++i) {
                virtual_boards::Configure({.fifoWords = kFifo,
                                           .almostEmpty = kLevel,
                                           .baseClock = kBaseClock,
                                           .manualTime = false});
                PIO_OUTS32(0, dac::RegFifo, static_cast<std::uint32_t>(words.size()), words.data());
                PIO_Out32(0, dac::RegIrqControl, dac::IrqDacAlmostEmpty);
                // The crossing is the tick that takes the (kAbove + 1)th word, the first tick one divisor
                // after the write.
                const Clock::time_point start = Clock::now();
                PIO_Out32(0, dac::RegRateDivisor, kDivisor);
                const Clock::time_point crossing =
                    start + std::chrono::nanoseconds(std::uint64_t{kAbove + 1} * kDivisor * 1000000000ull /
                                                     kBaseClock);
                PIO_WaitForIRQ(0, 0);
                board.push_back(std::chrono::duration<double, std::micro>(Clock::now() - crossing).count());
                PIO_Out32(0, dac::RegRateDivisor, 0);
                // The same length of sleep, to an absolute instant.
                const Clock::time_point target = Clock::now() + (crossing - start);
                const auto sinceEpoch =
                    std::chrono::duration_cast<std::chrono::nanoseconds>(target.time_since_epoch());
                timespec at{static_cast<time_t>(sinceEpoch.count() / 1000000000),
                            static_cast<long>(sinceEpoch.count() % 1000000000)};
                clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
                sleep.push_back(std::chrono::duration<double, std::micro>(Clock::now() - target).count());
            }
        });
        sleeper.join();
        state.SetIterationTime(2.0);
        for (const auto& [name, values] : {std::pair{"board", &board}, std::pair{"sleep", &sleep}}) {
            state.counters[std::string(name) + "_us_p50"] = Quantile(*values, 0.5);
            state.counters[std::string(name) + "_us_p99"] = Quantile(*values, 0.99);
            state.counters[std::string(name) + "_us_p999"] = Quantile(*values, 0.999);
        }
        state.counters["realtime"] = realTime;
    }
}
BENCHMARK(BM_BoardWakeup)->UseManualTime()->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond);

// The cosine synthesis beside a played 4-channel file (16-bit, looped), 5 s each at base clock / divisor:
// the streaming thread's CPU and refill time, and the rest of the process, which is the reader thread
// while playing (the main thread sleeps).
void BM_SourceCost(benchmark::State& state) {
    const bool played = state.range(0) != 0;
    const auto divisor = static_cast<std::uint32_t>(state.range(1));
    const std::uint32_t sampleRate = kBaseClock / divisor;
    std::vector<std::int16_t> table(4 * 48000);
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<std::int16_t>(i * 7919);
    for (auto _ : state) {
        TableSource source(samples::TSampleKind::Signed16, 4, table);
        TSamplePlayer player(source, true);
        const StreamFigures f = Stream(8192, sampleRate, std::chrono::seconds(5), played ? &player : nullptr);
        state.SetIterationTime(f.wall);
        state.counters["samples_per_s"] = sampleRate;
        state.counters["worker_cpu_per_s"] = f.workerCpu / f.wall;
        state.counters["rest_cpu_per_s"] = (f.processCpu - f.workerCpu) / f.wall;
        state.counters["underruns"] = static_cast<double>(f.counters.underruns);
        ReportBursts(state, 8192 / 4, sampleRate);
    }
}
BENCHMARK(BM_SourceCost)
    ->ArgNames({"played", "divisor"})
    ->ArgsProduct({{0, 1}, {320, 10, 8, 5}})
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kSecond);

// A four-channel sine generator beside the cosine synthesis, 5 s each at base clock / divisor (125 kS/s and
// 4 MS/s): the streaming thread's CPU per stream-second, and for the generator the time from a live change,
// given every 5 ms, until the refill that carries it was written.
void BM_GeneratorCost(benchmark::State& state) {
    const bool generated = state.range(0) != 0;
    const auto divisor = static_cast<std::uint32_t>(state.range(1));
    const std::uint32_t sampleRate = kBaseClock / divisor;
    for (auto _ : state) {
        std::vector<generator::TWave> set(4);
        for (int ch = 0; ch < 4; ++ch) {
            set[static_cast<std::size_t>(ch)].channel = ch;
            set[static_cast<std::size_t>(ch)].frequency = 1000.0 * (ch + 1);
        }
        generator::TWaveGenerator waves(set);
        std::vector<generator::TChangeReport> reports;
        const StreamFigures f = Stream(8192, sampleRate, std::chrono::seconds(5), nullptr,
                                       generated ? &waves : nullptr, std::chrono::milliseconds(5), &reports);
        if (generated)
            for (const auto& report : waves.TakeReports()) reports.push_back(report);
        state.SetIterationTime(f.wall);
        state.counters["samples_per_s"] = sampleRate;
        state.counters["worker_cpu_per_s"] = f.workerCpu / f.wall;
        state.counters["underruns"] = static_cast<double>(f.counters.underruns);
        if (generated) {
            std::vector<double> latencies;
            for (const auto& report : reports)
                latencies.push_back(static_cast<double>(report.writtenNs - report.askedNs) * 1e-3);
            state.counters["changes"] = static_cast<double>(latencies.size());
            state.counters["change_to_written_us_p50"] = Quantile(latencies, 0.5);
            state.counters["change_to_written_us_p99"] = Quantile(latencies, 0.99);
        }
    }
}
BENCHMARK(BM_GeneratorCost)
    ->ArgNames({"generated", "divisor"})
    ->ArgsProduct({{0, 1}, {320, 10}})
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kSecond);

// 5 s at base clock / divisor: the counters tell whether the FIFO ever ran dry.
void BM_SustainedRate(benchmark::State& state) {
    const auto fifoWords = static_cast<std::uint32_t>(state.range(0));
    const auto divisor = static_cast<std::uint32_t>(state.range(1));
    const std::uint32_t sampleRate = kBaseClock / divisor;
    for (auto _ : state) {
        const StreamFigures f = Stream(fifoWords, sampleRate, std::chrono::seconds(5));
        state.SetIterationTime(f.wall);
        state.counters["samples_per_s"] = kBaseClock / static_cast<double>(divisor);
        state.counters["underruns"] = static_cast<double>(f.counters.underruns);
        state.counters["worker_cpu_per_s"] = f.workerCpu / f.wall;
        state.counters["realtime_level"] = f.realTimeLevel;
        state.counters["engine_margin_min_words"] = f.margin.MinWords ? *f.margin.MinWords : -1.0;
        ReportBursts(state, fifoWords / 4, kBaseClock / static_cast<double>(divisor));
    }
}
BENCHMARK(BM_SustainedRate)
    ->ArgNames({"fifo", "divisor"})
    ->ArgsProduct({{8192}, {40, 20, 16, 13, 12, 10, 8, 6, 5, 4, 3, 2}})
    ->ArgsProduct({{1024}, {320, 160, 80, 40, 20, 10, 8, 6, 5, 4}})
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kSecond);

void ReportRuns(benchmark::State& state, const std::vector<double>& runs) {
    state.counters["median_us"] = Quantile(runs, 0.5) * 1e6;
    state.counters["max_us"] = Quantile(runs, 1.0) * 1e6;
}

// Go: the start sequence (clock read, FIFO probe, thread start), then until the thread has primed the FIFO
// and waits; in manual time, so the FIFO stays as primed.
void BM_Go(benchmark::State& state) {
    const auto fifoWords = static_cast<std::uint32_t>(state.range(0));
    std::vector<double> runs, primed;
    for (auto _ : state) {
        Configure(fifoWords, true);
        StreamState.SampleRate = 125000;
        const Clock::time_point start = Clock::now();
        StartStream(0);
        const Clock::time_point started = Clock::now();
        KVX_AwaitWaiter(0, 10000);
        runs.push_back(std::chrono::duration<double>(started - start).count());
        primed.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        state.SetIterationTime(runs.back());
        state.PauseTiming();
        StopStream();
        state.ResumeTiming();
    }
    ReportRuns(state, runs);
    state.counters["until_waiting_median_us"] = Quantile(primed, 0.5) * 1e6;
}
BENCHMARK(BM_Go)
    ->ArgName("fifo")
    ->Arg(8192)
    ->Arg(65536)
    ->UseManualTime()
    ->Iterations(50)
    ->Repetitions(3)
    ->Unit(benchmark::kMicrosecond);

// Stop with an empty FIFO and the thread waiting: the interrupt is switched off (as the debug panel's
// check box does) and manual time drains the FIFO, so nothing wakes the thread before the stop.
void BM_Stop(benchmark::State& state) {
    std::vector<double> runs;
    for (auto _ : state) {
        state.PauseTiming();
        Configure(8192, true);
        StreamState.SampleRate = 125000;
        StartStream(0);
        KVX_AwaitWaiter(0, 10000);
        PIO_Out32(0, dac::RegIrqControl, PIO_In32(0, dac::RegIrqControl) & ~dac::IrqDacAlmostEmpty);
        KVX_AdvanceTime(0, std::uint64_t{8192} * 320 * 2);
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        StopStream();
        runs.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        state.SetIterationTime(runs.back());
    }
    ReportRuns(state, runs);
}
BENCHMARK(BM_Stop)->UseManualTime()->Iterations(50)->Repetitions(3)->Unit(benchmark::kMicrosecond);

}  // namespace
